// Feeds arbitrary bytes to the zstd stream decoder (in large and in tiny
// pieces, which must agree), to the bounded form, to ApplyPatch, and to the tar
// reader over both the decoder and the raw bytes. Every failure must be one of
// our error kinds; anything else (a crash, a leak, another exception) is a bug.
//
// Input: five control bytes, then the payload (seeds: fuzz/corpus/ZstdStreamFuzz).
//   [0] piece size of the input handed to the decoder, and its read size
//   [1..2] ApplyPatch's result size in bytes, big-endian
//   [3..4] the length of ApplyPatch's old file at the start of the payload,
//          big-endian; the rest is the patch
//
// Memory: a window log limit of 31 lets one frame header make the decoder
// allocate 2 GiB. Payloads in which any frame the decoder could reach declares
// a window above 64 MiB are not stream-decoded (input shaping; legacy frames
// allow at most 128 MiB), so no run needs more than a few hundred MiB; the
// 2 GiB case is covered by the unit tests. The decoders' buffers serve input
// after input (ZstdDecoderMemory.cpp), so a window is set up once per run.
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader, to shape the input
#include <zstd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <typeinfo>

#include "updates/base/Errors.h"
#include "updates/trust/TarReader.h"
#include "updates/trust/Zstd.h"

namespace {

using aw::Bytes;
using aw::ReadableStream;

// A few bytes of input can declare megabytes of output. Every path of the
// readers is reached with less, so each way of reading stops early: an input
// costs well under a millisecond instead of tens.
// The tar reader sees two of its reads' worth.
constexpr std::size_t kOutputCap = 256 * 1024;
// Tiny reads are slow; the comparison of the two ways stops earlier.
constexpr std::size_t kCompareCap = 64 * 1024;
// The bounded form's limit: no multiple of its piece size, so that growing
// the result meets the limit inside a piece; and a result below 128 KiB,
// which AddressSanitizer serves from memory it keeps.
constexpr std::int64_t kBoundedMax = 100 * 1000;
constexpr unsigned long long kWindowCap = 64 * 1024 * 1024;

struct Frames {
    bool windows_within_cap = true;
    bool legacy = false;
    bool empty_block = false;
};

// Frames of the formats before zstd 1.0, which libzstd still decodes.
bool StartsLegacyFrame(std::span<const std::byte> data) {
    if (data.size() < 4) {
        return false;
    }
    std::uint32_t magic = 0;
    for (std::size_t at = 4; at-- > 0;) {
        magic = magic << 8 | std::to_integer<std::uint32_t>(data[at]);
    }
    return magic >= 0xFD2FB51E && magic <= 0xFD2FB527;
}

// Whether the blocks of a whole frame (what follows its header) include an
// empty one. libzstd judges those in one way when it takes the frame in one
// go and in another when it decodes block by block: it passes over a
// compressed block of no bytes, which no valid frame has, and leaves the
// declared content size unchecked after an empty raw block that ends the
// frame, yet refuses an RLE block of no bytes that the one-go path accepts.
bool HoldsEmptyBlock(std::span<const std::byte> blocks) {
    constexpr std::uint32_t kRle = 1;
    while (blocks.size() >= 3) {
        std::uint32_t header = 0;
        for (std::size_t at = 3; at-- > 0;) {
            header = header << 8 | std::to_integer<std::uint32_t>(blocks[at]);
        }
        const bool last = (header & 1) != 0;
        const std::uint32_t type = header >> 1 & 3;
        const std::size_t size = header >> 3;
        if (size == 0) {
            return true;
        }
        const std::size_t length = 3 + (type == kRle ? 1 : size);
        if (last || length > blocks.size()) {
            return false;
        }
        blocks = blocks.subspan(length);
    }
    return false;
}

// What the frames that decoding would reach declare.
Frames Scan(std::span<const std::byte> data) {
    Frames frames;
    while (!data.empty()) {
        ZSTD_frameHeader header{};
        const bool legacy = StartsLegacyFrame(data);
        if (legacy) {
            frames.legacy = true;
        } else if (ZSTD_getFrameHeader(&header, data.data(), data.size()) != 0) {
            break;  // decoding fails or runs out of input in this header
        } else if (header.frameType == ZSTD_frame && header.windowSize > kWindowCap) {
            frames.windows_within_cap = false;
        }
        const std::size_t size = ZSTD_findFrameCompressedSize(data.data(), data.size());
        if (ZSTD_isError(size)) {
            break;  // decoding fails inside this frame
        }
        // Only a frame that declares its content size is ever taken in one go.
        if (!legacy && header.frameType == ZSTD_frame &&
            header.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN &&
            HoldsEmptyBlock(data.first(size).subspan(header.headerSize))) {
            frames.empty_block = true;
        }
        data = data.subspan(size);
    }
    return frames;
}

// Hands out its bytes in pieces of a fixed size.
class PieceStream final : public ReadableStream {
public:
    PieceStream(std::span<const std::byte> data, std::size_t piece) : data_(data), piece_(piece) {}
    std::size_t Read(std::span<std::byte> buffer) override {
        const std::size_t count = std::min({buffer.size(), piece_, data_.size()});
        std::copy_n(data_.begin(), count, buffer.begin());
        data_ = data_.subspan(count);
        return count;
    }

private:
    std::span<const std::byte> data_;
    std::size_t piece_;
};

// Ends after `left` bytes: decoding further costs time and proves nothing new.
class CappedStream final : public ReadableStream {
public:
    CappedStream(std::unique_ptr<ReadableStream> inner, std::size_t left)
        : inner_(std::move(inner)), left_(left) {}
    std::size_t Read(std::span<std::byte> buffer) override {
        const std::size_t count = inner_->Read(buffer.first(std::min(buffer.size(), left_)));
        left_ -= count;
        return count;
    }

private:
    std::unique_ptr<ReadableStream> inner_;
    std::size_t left_;
};

// What one way of decoding gave. The outcomes and buffers of this file live
// from input to input: under AddressSanitizer a fresh block of 128 KiB costs
// more than the rest of an input's work.
struct Outcome {
    Bytes output;
    std::string error;  // the error's kind; empty when none
};

void Decode(std::span<const std::byte> data, std::size_t piece, std::span<std::byte> buffer,
            Outcome& outcome) {
    // Reads stop at the cap; a read may cross it.
    outcome.output.clear();
    outcome.error.clear();
    try {
        const auto stream = aw::Zstd::Decompress(std::make_unique<PieceStream>(data, piece));
        while (outcome.output.size() < kCompareCap) {
            const std::size_t count = stream->Read(buffer);
            if (count == 0) {
                break;
            }
            outcome.output.insert(outcome.output.end(), buffer.begin(),
                                  buffer.begin() + static_cast<long>(count));
        }
    } catch (const aw::Error& error) {
        outcome.error = typeid(error).name();
    }
}

// True when `shorter` is where `longer` begins.
bool IsPrefix(const Bytes& shorter, const Bytes& longer) {
    return shorter.size() <= longer.size() &&
           std::equal(shorter.begin(), shorter.end(), longer.begin());
}

// The same bytes in one piece with large reads and in tiny pieces with tiny
// reads must decode alike, as far as neither reached the output cap. Where
// decoding fails, zstd itself lets the way the input arrives change the text
// (legacy frames) and the bytes that the failing call had decoded (a checksum
// is checked in the call that decodes the last block when the input is there),
// so only the error kind and a common beginning must agree.
void DecodeBothWays(std::span<const std::byte> data, std::size_t small) {
    static Bytes buffer(128 * 1024);
    static Outcome whole;
    static Outcome pieces;
    Decode(data, SIZE_MAX, buffer, whole);
    Decode(data, small, std::span(buffer).first(small), pieces);
    if (whole.output.size() >= kCompareCap || pieces.output.size() >= kCompareCap) {
        return;
    }
    const bool alike = whole.error.empty() ? whole.output == pieces.output
                                           : IsPrefix(whole.output, pieces.output) ||
                                                 IsPrefix(pieces.output, whole.output);
    if (!alike || whole.error != pieces.error) {
        std::abort();
    }
}

void ReadTar(std::unique_ptr<ReadableStream> input) {
    try {
        aw::TarReader reader(std::make_unique<CappedStream>(std::move(input), kOutputCap));
        static Bytes buffer(64 * 1024);
        while (const auto entry = reader.Next()) {
            while (reader.Data().Read(buffer) > 0) {
            }
        }
    } catch (const aw::Error&) {
    }
}

void Patch(std::span<const std::byte> payload, std::int64_t size, std::size_t split) {
    split = std::min(split, payload.size());
    try {
        aw::Zstd::ApplyPatch(payload.first(split), payload.subspan(split), size);
    } catch (const aw::Error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const auto input = std::as_bytes(std::span(bytes, size));
    if (input.size() < 5) {
        return 0;
    }
    const auto control = [&](std::size_t at) { return std::to_integer<std::size_t>(input[at]); };
    const std::span<const std::byte> payload = input.subspan(5);

    Patch(payload, static_cast<std::int64_t>(control(1) << 8 | control(2)),
          control(3) << 8 | control(4));
    ReadTar(std::make_unique<PieceStream>(payload, SIZE_MAX));
    const Frames frames = Scan(payload);
    if (!frames.windows_within_cap) {
        return 0;
    }
    // libzstd recognises a legacy frame only when its first four bytes reach
    // it in one piece, so tiny pieces decode those differently by design; and
    // some empty blocks pass in tiny pieces but not in one go (see above).
    if (!frames.legacy && !frames.empty_block) {
        DecodeBothWays(payload, control(0) % 16 + 1);
    }
    try {
        aw::Zstd::Decompress(payload, kBoundedMax);
    } catch (const aw::Error&) {
    }
    ReadTar(aw::Zstd::Decompress(std::make_unique<PieceStream>(payload, SIZE_MAX)));
    return 0;
}
