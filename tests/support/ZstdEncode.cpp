#include "support/ZstdEncode.h"

#include <zstd.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace aw::test::ZstdEncode {
namespace {

struct EncoderDeleter {
    void operator()(ZSTD_CCtx* encoder) const noexcept { ZSTD_freeCCtx(encoder); }
};
using EncoderPtr = std::unique_ptr<ZSTD_CCtx, EncoderDeleter>;

std::size_t Checked(std::size_t code) {
    if (ZSTD_isError(code)) {
        throw std::runtime_error(std::string("zstd compression failed: ") +
                                 ZSTD_getErrorName(code));
    }
    return code;
}

// `encoder` set back to `level` with checksums and nothing else.
ZSTD_CCtx* Configured(ZSTD_CCtx* encoder, int level) {
    if (encoder == nullptr) {
        throw std::bad_alloc();
    }
    Checked(ZSTD_CCtx_reset(encoder, ZSTD_reset_session_and_parameters));
    Checked(ZSTD_CCtx_setParameter(encoder, ZSTD_c_compressionLevel, level));
    Checked(ZSTD_CCtx_setParameter(encoder, ZSTD_c_checksumFlag, 1));
    return encoder;
}

// An encoder lent from a shared pool for one frame, set back to `level`.
// Release trees compress thousands of small files from several threads; a
// fresh context for each would cost more than the compression. The pool is
// no thread_local: MinGW-w64's GCC keeps thread_locals in emulated TLS, which
// frees a thread's block before libstdc++ runs its thread_local destructors,
// so such a destructor read freed memory at each worker's exit and, once the
// block was reused, freed a wild pointer.
class LentEncoder {
public:
    explicit LentEncoder(int level) : encoder_(Take()) { Configured(encoder_.get(), level); }
    ~LentEncoder() {
        try {
            const std::lock_guard lock(Mutex());
            Idle().push_back(std::move(encoder_));
        } catch (const std::bad_alloc&) {
            // Not pooled: the encoder is freed instead.
        }
    }
    LentEncoder(const LentEncoder&) = delete;
    LentEncoder& operator=(const LentEncoder&) = delete;

    ZSTD_CCtx* Get() const noexcept { return encoder_.get(); }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<EncoderPtr>& Idle() {
        static std::vector<EncoderPtr> idle;
        return idle;
    }
    static EncoderPtr Take() {
        {
            const std::lock_guard lock(Mutex());
            if (!Idle().empty()) {
                EncoderPtr encoder = std::move(Idle().back());
                Idle().pop_back();
                return encoder;
            }
        }
        return EncoderPtr(ZSTD_createCCtx());
    }

    EncoderPtr encoder_;
};

Bytes CompressWith(ZSTD_CCtx* encoder, std::span<const std::byte> data) {
    Bytes frame(ZSTD_compressBound(data.size()));
    frame.resize(
        Checked(ZSTD_compress2(encoder, frame.data(), frame.size(), data.data(), data.size())));
    return frame;
}

// One call of the stream encoder, its output appended to `frame`. Returns
// what zstd returns: 0 once a frame that is being ended is complete.
std::size_t Step(ZSTD_CCtx* encoder, Bytes& frame, ZSTD_inBuffer& input, ZSTD_EndDirective mode) {
    const std::size_t used = frame.size();
    frame.resize(used + ZSTD_CStreamOutSize());
    ZSTD_outBuffer output{frame.data() + used, ZSTD_CStreamOutSize(), 0};
    const std::size_t left = Checked(ZSTD_compressStream2(encoder, &output, &input, mode));
    frame.resize(used + output.pos);
    return left;
}

}  // namespace

Bytes Compress(std::span<const std::byte> data, int level) {
    const LentEncoder encoder(level);
    return CompressWith(encoder.Get(), data);
}

Bytes CompressStreamed(std::span<const std::byte> data, int window_log) {
    const LentEncoder lent(1);
    ZSTD_CCtx* const encoder = lent.Get();
    Checked(ZSTD_CCtx_setParameter(encoder, ZSTD_c_windowLog, window_log));
    Bytes frame(ZSTD_compressBound(data.size()) + ZSTD_CStreamOutSize());
    ZSTD_outBuffer output{frame.data(), frame.size(), 0};
    ZSTD_inBuffer input{data.data(), data.size(), 0};
    // Ending in the first call would let zstd learn the size and shrink the
    // window to it; a stream never knows its size up front.
    Checked(ZSTD_compressStream2(encoder, &output, &input, ZSTD_e_continue));
    ZSTD_inBuffer nothing{nullptr, 0, 0};
    while (Checked(ZSTD_compressStream2(encoder, &output, &nothing, ZSTD_e_end)) != 0) {
    }
    frame.resize(output.pos);
    return frame;
}

StreamEncoder::StreamEncoder(int level) : encoder_(ZSTD_createCCtx()) {
    Configured(encoder_.get(), level);
}

StreamEncoder::~StreamEncoder() = default;

void StreamEncoder::Deleter::operator()(ZSTD_CCtx_s* encoder) const noexcept {
    ZSTD_freeCCtx(encoder);
}

void StreamEncoder::Write(std::span<const std::byte> data) {
    ZSTD_inBuffer input{data.data(), data.size(), 0};
    while (input.pos < input.size) {
        Step(encoder_.get(), frame_, input, ZSTD_e_continue);
    }
}

Bytes StreamEncoder::Finish() {
    ZSTD_inBuffer nothing{nullptr, 0, 0};
    while (Step(encoder_.get(), frame_, nothing, ZSTD_e_end) != 0) {
    }
    return std::move(frame_);
}

Bytes RepeatedByte(std::byte value, std::int64_t count) {
    // Built by hand: one RLE block per 128 KiB, so that a frame of any size
    // costs four bytes a block and no compression at all.
    constexpr std::int64_t kBlock = 128 * 1024;
    Bytes frame{std::byte{0x28}, std::byte{0xB5}, std::byte{0x2F}, std::byte{0xFD},
                // No content size, no checksum, and a window of 2^17 bytes.
                std::byte{0x00}, std::byte{(17 - 10) << 3}};
    for (std::int64_t left = count; left > 0 || frame.size() == 6; left -= kBlock) {
        const auto size = static_cast<std::uint32_t>(std::min(left, kBlock));
        const std::uint32_t header = (size << 3) | (1u << 1) | (left <= kBlock ? 1u : 0u);
        frame.push_back(static_cast<std::byte>(header & 0xFF));
        frame.push_back(static_cast<std::byte>((header >> 8) & 0xFF));
        frame.push_back(static_cast<std::byte>((header >> 16) & 0xFF));
        frame.push_back(value);
    }
    return frame;
}

Bytes Patch(std::span<const std::byte> old_data, std::span<const std::byte> new_data, int level) {
    const LentEncoder lent(level);
    ZSTD_CCtx* const encoder = lent.Get();
    const std::size_t longest = std::max<std::size_t>({old_data.size(), new_data.size(), 1024});
    // Like zstd's own patch-from: a window twice the larger file, so that the
    // end of the new file still reaches the start of the old one.
    const int window_log = static_cast<int>(std::bit_width(longest));
    Checked(ZSTD_CCtx_setParameter(encoder, ZSTD_c_windowLog, window_log));
    Checked(ZSTD_CCtx_refPrefix(encoder, old_data.data(), old_data.size()));
    return CompressWith(encoder, new_data);
}

}  // namespace aw::test::ZstdEncode
