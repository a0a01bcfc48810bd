#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "updates/base/Bytes.h"

struct ZSTD_CCtx_s;

// zstd frames for tests, benchmarks and release trees, made with libzstd.
// Failures throw std::runtime_error with zstd's text.
namespace aw::test::ZstdEncode {

// One frame holding `data`, its size pledged in the header.
Bytes Compress(std::span<const std::byte> data, int level = 3);

// One frame made the way a stream is compressed: no size in the header and a
// window of 2^window_log bytes declared (up to 31), whatever the data's size.
Bytes CompressStreamed(std::span<const std::byte> data, int window_log);

// One frame that decompresses to `count` copies of `value`, made of RLE
// blocks without compressing anything: a cheap frame of any size, for the
// bounds that decompressed files must keep.
Bytes RepeatedByte(std::byte value, std::int64_t count);

// A patch that rebuilds `new_data` from `old_data` (zstd's patch-from mode:
// old_data is the raw-content prefix of the frame), with a window that covers
// both files.
Bytes Patch(std::span<const std::byte> old_data, std::span<const std::byte> new_data,
            int level = 3);

// One frame made from pieces as they come, the way a stream is compressed
// (no size in the header), so that content of any size never has to be held
// whole: only the frame grows.
class StreamEncoder {
public:
    explicit StreamEncoder(int level = 1);
    ~StreamEncoder();
    StreamEncoder(const StreamEncoder&) = delete;
    StreamEncoder& operator=(const StreamEncoder&) = delete;

    void Write(std::span<const std::byte> data);
    // Ends the frame and hands it over; the encoder takes nothing more.
    Bytes Finish();

private:
    struct Deleter {
        void operator()(ZSTD_CCtx_s* encoder) const noexcept;
    };
    std::unique_ptr<ZSTD_CCtx_s, Deleter> encoder_;
    Bytes frame_;
};

}  // namespace aw::test::ZstdEncode
