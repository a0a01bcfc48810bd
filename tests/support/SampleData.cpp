#include "support/SampleData.h"

#include <array>
#include <random>
#include <string_view>

namespace aw::test {

Bytes CompressibleBytes(std::size_t size, std::uint32_t seed) {
    static constexpr std::array<std::string_view, 16> kWords = {
        "ashfen ", "warden ", "stone ", "gate ", "mire ", "lantern ", "0042 ", "ember ",
        "reed\n",  "tower ",  "salt ",  "crow ", "1999 ", "fen ",     "bog ",  "ward\n"};
    std::minstd_rand random(seed);
    Bytes out;
    out.reserve(size + 16);
    while (out.size() < size) {
        // About one word in 64 is a stray byte instead, so that the data is
        // not trivially repetitive and the compressor has real work.
        if (random() % 64 == 0) {
            out.push_back(static_cast<std::byte>(random()));
            continue;
        }
        const std::string_view word = kWords[random() % kWords.size()];
        const auto bytes = AsBytes(word);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    out.resize(size);
    return out;
}

Bytes RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937_64 random(seed);
    Bytes out(size);
    for (std::byte& value : out) {
        value = static_cast<std::byte>(random());
    }
    return out;
}

}  // namespace aw::test
