#include "updates/trust/Zstd.h"

// The one experimental setting used, the decoder writing into the caller's
// buffer, needs its name declared.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <utility>

#include "updates/base/BufferPool.h"
#include "updates/base/Errors.h"

namespace aw::Zstd {
namespace {

struct DecoderDeleter {
    void operator()(ZSTD_DCtx* decoder) const noexcept { ZSTD_freeDCtx(decoder); }
};
using Decoder = std::unique_ptr<ZSTD_DCtx, DecoderDeleter>;

Decoder CreateDecoder() {
    Decoder decoder(ZSTD_createDCtx());
    if (!decoder) {
        throw std::bad_alloc();
    }
    return decoder;
}

// The input fed to the patch decoder at a time.
constexpr std::size_t kPatchPieceBytes = 4096;

// An update opens a stream for every object it fetches; their input buffers,
// of the size zstd suggests, go back here for the next stream.
BufferPool& InputBuffers() {
    static BufferPool pool(ZSTD_DStreamInSize());
    return pool;
}

// A decoder that has no memory for a frame's window says so in an error code;
// that is no fault of the data.
[[noreturn]] void ThrowDecodingError(std::size_t code) {
    if (ZSTD_getErrorCode(code) == ZSTD_error_memory_allocation) {
        throw std::bad_alloc();
    }
    throw DecompressionError(ZSTD_getErrorName(code));
}

class DecompressStream final : public ReadableStream {
public:
    explicit DecompressStream(std::unique_ptr<ReadableStream> input)
        : input_(std::move(input)),
          decoder_(CreateDecoder()),
          input_buffer_(InputBuffers().Rent()) {
        const std::size_t result =
            ZSTD_DCtx_setParameter(decoder_.get(), ZSTD_d_windowLogMax, kWindowLogMax);
        if (ZSTD_isError(result)) {
            throw DecompressionError(ZSTD_getErrorName(result));
        }
    }

    std::size_t Read(std::span<std::byte> buffer) override {
        if (buffer.empty()) {
            return 0;
        }
        ZSTD_outBuffer output{buffer.data(), buffer.size(), 0};
        for (;;) {
            if (pending_.pos == pending_.size && !may_hold_output_ && !Refill()) {
                if (frame_ended_) {
                    return 0;
                }
                throw EndOfStreamError("Premature end of stream");
            }
            const std::size_t result = ZSTD_decompressStream(decoder_.get(), &output, &pending_);
            if (ZSTD_isError(result)) {
                ThrowDecodingError(result);
            }
            // 0 means a frame is complete and flushed; a filled buffer with
            // anything else means the decoder may still hold decoded bytes.
            frame_ended_ = result == 0;
            may_hold_output_ = result != 0 && output.pos == output.size;
            if (output.pos > 0) {
                return output.pos;
            }
        }
    }

private:
    // Loads the next piece of input; false once the input has ended.
    bool Refill() {
        if (input_ended_) {
            return false;
        }
        const std::size_t count = input_->Read(input_buffer_.Bytes());
        if (count == 0) {
            input_ended_ = true;
            return false;
        }
        pending_ = ZSTD_inBuffer{input_buffer_.Bytes().data(), count, 0};
        return true;
    }

    std::unique_ptr<ReadableStream> input_;
    Decoder decoder_;
    BufferPool::Lease input_buffer_;
    ZSTD_inBuffer pending_{nullptr, 0, 0};
    bool input_ended_ = false;
    // True before any input too: an empty input is an empty output.
    bool frame_ended_ = true;
    bool may_hold_output_ = false;
};

// Grows `buffer` for `count` more bytes without ever reserving beyond `max`.
void ReserveWithin(Bytes& buffer, std::size_t count, std::size_t max) {
    const std::size_t needed = buffer.size() + count;
    if (needed > buffer.capacity()) {
        buffer.reserve(std::min(std::max(buffer.capacity() * 2, needed), max));
    }
}

}  // namespace

std::unique_ptr<ReadableStream> Decompress(std::unique_ptr<ReadableStream> input) {
    return std::make_unique<DecompressStream>(std::move(input));
}

Bytes Decompress(std::span<const std::byte> data, std::int64_t max) {
    const auto stream = Decompress(std::make_unique<MemoryReadStream>(data));
    Bytes result;
    // A frame that declares its size gets a buffer of that size at once (up to
    // the bound), rather than a copy at every doubling. The decoding alone
    // decides what the result holds.
    const unsigned long long declared = ZSTD_getFrameContentSize(data.data(), data.size());
    if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR) {
        result.reserve(static_cast<std::size_t>(
            std::min(declared, static_cast<unsigned long long>(std::max<std::int64_t>(max, 0)))));
    }
    Bytes chunk(kBoundedChunkSize);
    for (;;) {
        const std::size_t count = stream->Read(chunk);
        if (count == 0) {
            return result;
        }
        if (static_cast<std::int64_t>(result.size() + count) > max) {
            throw InvalidDataError("decompresses to more than " + std::to_string(max) + " bytes");
        }
        ReserveWithin(result, count, static_cast<std::size_t>(max));
        result.insert(result.end(), chunk.begin(), chunk.begin() + static_cast<long>(count));
    }
}

Bytes ApplyPatch(std::span<const std::byte> old_data, std::span<const std::byte> patch,
                 std::int64_t size) {
    if (static_cast<std::uint64_t>(size) > static_cast<std::uint64_t>(kLargestPatchResult)) {
        throw InvalidDataError("a patch result of " + std::to_string(size) + " bytes is too big");
    }
    const Decoder decoder = CreateDecoder();
    Check(ZSTD_DCtx_setParameter(decoder.get(), ZSTD_d_windowLogMax, kWindowLogMax));
    Bytes result(static_cast<std::size_t>(size));
    // By reference, for this one call: old_data outlives it, and is not copied.
    Check(ZSTD_DCtx_refPrefix(decoder.get(), old_data.data(), old_data.size()));
    const std::size_t produced = ZSTD_decompressDCtx(decoder.get(), result.data(), result.size(),
                                                     patch.data(), patch.size());
    Check(produced);
    if (produced != result.size()) {
        throw InvalidDataError("the patch produced " + std::to_string(produced) +
                               " bytes instead of " + std::to_string(size));
    }
    return result;
}

void ApplyPatchTo(std::span<const std::byte> old_data, ReadableStream& patch,
                  std::span<std::byte> output, const std::function<void(std::size_t)>& produced) {
    const Decoder decoder = CreateDecoder();
    for (const auto& [parameter, value] :
         {std::pair{ZSTD_d_windowLogMax, kWindowLogMax}, std::pair{ZSTD_d_stableOutBuffer, 1}}) {
        if (const std::size_t result = ZSTD_DCtx_setParameter(decoder.get(), parameter, value);
            ZSTD_isError(result)) {
            ThrowDecodingError(result);
        }
    }
    // By reference, once per frame: old_data outlives the call, and is not
    // copied.
    const auto reference_old = [&] {
        if (const std::size_t result =
                ZSTD_DCtx_refPrefix(decoder.get(), old_data.data(), old_data.size());
            ZSTD_isError(result)) {
            ThrowDecodingError(result);
        }
    };
    reference_old();
    const BufferPool::Lease buffer = InputBuffers().Rent();
    ZSTD_outBuffer out{output.data(), output.size(), 0};
    ZSTD_inBuffer loaded{buffer.Bytes().data(), 0, 0};
    bool frame_ended = true;
    for (;;) {
        if (loaded.pos == loaded.size) {
            loaded = {buffer.Bytes().data(), patch.Read(buffer.Bytes()), 0};
            if (loaded.size == 0) {
                break;
            }
        }
        // Small pieces of input, so that the caller hears of the result a
        // few blocks at a time, however much a piece of a patch copies.
        ZSTD_inBuffer piece{static_cast<const std::byte*>(loaded.src) + loaded.pos,
                            std::min(kPatchPieceBytes, loaded.size - loaded.pos), 0};
        const std::size_t before = out.pos;
        const std::size_t result = ZSTD_decompressStream(decoder.get(), &out, &piece);
        if (ZSTD_isError(result)) {
            ThrowDecodingError(result);
        }
        loaded.pos += piece.pos;
        frame_ended = result == 0;
        if (frame_ended) {
            reference_old();
        }
        if (piece.pos == 0 && out.pos == before) {
            // The decoder has more to write than the result's size holds.
            throw InvalidDataError("zstd: Destination buffer is too small");
        }
        produced(out.pos);
    }
    if (!frame_ended) {
        throw EndOfStreamError("Premature end of stream");
    }
    if (out.pos != output.size()) {
        throw InvalidDataError("the patch produced " + std::to_string(out.pos) +
                               " bytes instead of " + std::to_string(output.size()));
    }
}

void Check(std::size_t code) {
    if (ZSTD_isError(code)) {
        throw InvalidDataError(std::string("zstd: ") + ZSTD_getErrorName(code));
    }
}

}  // namespace aw::Zstd
