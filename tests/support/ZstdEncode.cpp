#include "support/ZstdEncode.h"

#include <zstd.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <stdexcept>
#include <string>

namespace aw::test::ZstdEncode {
namespace {

struct EncoderDeleter {
    void operator()(ZSTD_CCtx* encoder) const noexcept { ZSTD_freeCCtx(encoder); }
};
using Encoder = std::unique_ptr<ZSTD_CCtx, EncoderDeleter>;

std::size_t Checked(std::size_t code) {
    if (ZSTD_isError(code)) {
        throw std::runtime_error(std::string("zstd compression failed: ") +
                                 ZSTD_getErrorName(code));
    }
    return code;
}

Encoder CreateEncoder(int level) {
    Encoder encoder(ZSTD_createCCtx());
    if (!encoder) {
        throw std::bad_alloc();
    }
    Checked(ZSTD_CCtx_setParameter(encoder.get(), ZSTD_c_compressionLevel, level));
    Checked(ZSTD_CCtx_setParameter(encoder.get(), ZSTD_c_checksumFlag, 1));
    return encoder;
}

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
    return CompressWith(CreateEncoder(level).get(), data);
}

Bytes CompressStreamed(std::span<const std::byte> data, int window_log) {
    const Encoder encoder = CreateEncoder(1);
    Checked(ZSTD_CCtx_setParameter(encoder.get(), ZSTD_c_windowLog, window_log));
    Bytes frame(ZSTD_compressBound(data.size()) + ZSTD_CStreamOutSize());
    ZSTD_outBuffer output{frame.data(), frame.size(), 0};
    ZSTD_inBuffer input{data.data(), data.size(), 0};
    // Ending in the first call would let zstd learn the size and shrink the
    // window to it; a stream never knows its size up front.
    Checked(ZSTD_compressStream2(encoder.get(), &output, &input, ZSTD_e_continue));
    ZSTD_inBuffer nothing{nullptr, 0, 0};
    while (Checked(ZSTD_compressStream2(encoder.get(), &output, &nothing, ZSTD_e_end)) != 0) {
    }
    frame.resize(output.pos);
    return frame;
}

StreamEncoder::StreamEncoder(int level) : encoder_(CreateEncoder(level).release()) {}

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

Bytes Patch(std::span<const std::byte> old_data, std::span<const std::byte> new_data, int level) {
    const Encoder encoder = CreateEncoder(level);
    const std::size_t longest = std::max<std::size_t>({old_data.size(), new_data.size(), 1024});
    // Like zstd's own patch-from: a window twice the larger file, so that the
    // end of the new file still reaches the start of the old one.
    const int window_log = static_cast<int>(std::bit_width(longest));
    Checked(ZSTD_CCtx_setParameter(encoder.get(), ZSTD_c_windowLog, window_log));
    Checked(ZSTD_CCtx_refPrefix(encoder.get(), old_data.data(), old_data.size()));
    return CompressWith(encoder.get(), new_data);
}

}  // namespace aw::test::ZstdEncode
