// Memory for the zstd fuzz target's decoders, kept from one input to the next.
//
// A decoder of a frame with a large window takes a buffer of the window's
// size. AddressSanitizer maps every such buffer afresh and writes its shadow
// twice, at malloc and at free: for windows of a few MiB that cost several
// milliseconds per decoder, a hundred times the rest of an input's work.
// libzstd is not instrumented, so that bookkeeping could only ever catch the
// library's own accesses, which it does not see anyway. Here a freed block
// waits for the next decoder that needs one of its size class, so each window
// size is set up once per run. Blocks still come from malloc, so a write of
// ours beyond one is still caught.
//
// The engine makes its decoders with ZSTD_createDCtx. This definition, in the
// executable, comes before libzstd's for the engine's calls; zstd frees a
// decoder's memory through the functions the decoder was made with.
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_createDCtx_advanced, ZSTD_customMem
#include <zstd.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Each block starts with its size class; the rest keeps zstd's alignment.
constexpr std::size_t kHeaderSize = alignof(std::max_align_t);
// One input has at most two decoders at once.
constexpr std::size_t kKeptPerClass = 2;

// Free blocks by size class: class c holds blocks of 2^c bytes. The fuzzer
// runs one input at a time on one thread. Never destroyed: decoders may still
// be freed while the process exits.
using FreeBlocks = std::array<std::vector<std::byte*>, 64>;
FreeBlocks& Free() {
    static auto* blocks = new FreeBlocks;
    return *blocks;
}

void* Take(void*, std::size_t size) {
    const unsigned size_class = std::bit_width(size + kHeaderSize - 1);
    std::vector<std::byte*>& kept = Free()[size_class];
    std::byte* block = nullptr;
    if (kept.empty()) {
        block = static_cast<std::byte*>(std::malloc(std::size_t{1} << size_class));
        if (block == nullptr) {
            return nullptr;
        }
    } else {
        block = kept.back();
        kept.pop_back();
    }
    std::memcpy(block, &size_class, sizeof size_class);
    return block + kHeaderSize;
}

void Give(void*, void* address) {
    if (address == nullptr) {
        return;
    }
    std::byte* const block = static_cast<std::byte*>(address) - kHeaderSize;
    unsigned size_class = 0;
    std::memcpy(&size_class, block, sizeof size_class);
    std::vector<std::byte*>& kept = Free()[size_class];
    if (kept.size() < kKeptPerClass) {
        kept.push_back(block);
    } else {
        std::free(block);
    }
}

}  // namespace

extern "C" ZSTD_DCtx* ZSTD_createDCtx(void) {
    return ZSTD_createDCtx_advanced(ZSTD_customMem{&Take, &Give, nullptr});
}
