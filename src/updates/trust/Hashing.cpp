#include "updates/trust/Hashing.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>

#include "updates/platform/File.h"
#include "updates/trust/Sha256.h"

namespace aw::Hashing {

namespace {

// Large enough that system calls cost little beside the hashing, small enough
// that the buffer stays in the processor's cache between read and hash.
constexpr std::size_t kBufferSize = 256 * 1024;

}  // namespace

std::string Sha256File(const std::string& path) {
    File file = File::OpenRead(path);
    file.AdviseSequential();
    const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kBufferSize);
    Sha256 hash;
    while (const std::size_t count = file.Read(std::span(buffer.get(), kBufferSize))) {
        hash.Update(std::span(buffer.get(), count));
    }
    return hash.FinishHex();
}

bool IsSha256(std::optional<std::string_view> text) noexcept {
    return text && text->size() == 64 && std::all_of(text->begin(), text->end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace aw::Hashing
