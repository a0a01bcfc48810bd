/*
 * Appends just the bytes that each read gave, until one gives 0.
 */
#include "support/ReadAll.h"

namespace aw::test {

Bytes ReadAll(ReadableStream& stream, std::size_t read_size) {
    Bytes out;
    Bytes buffer(read_size);
    while (const std::size_t count = stream.Read(buffer)) {
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(count));
    }
    return out;
}

}  // namespace aw::test
