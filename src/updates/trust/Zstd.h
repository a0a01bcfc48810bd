#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "updates/base/Bytes.h"
#include "updates/base/Streams.h"

// The update engine's only contact with the zstd library. Every decoder allows
// windows of up to 2^31 bytes; nothing here trusts what it produces, callers
// compare sizes and digests with the signed release data.
namespace aw::Zstd {

// Window log limit of every decoder (a window of at most 2 GiB).
inline constexpr int kWindowLogMax = 31;
// Piece size of the bounded form.
inline constexpr std::size_t kBoundedChunkSize = 65536;
// The largest result ApplyPatch builds.
inline constexpr std::int64_t kLargestPatchResult = 2147483647;

// A forward-only stream of the decompressed content of `input`, which it owns
// and releases with itself. Concatenated frames and skippable frames follow
// zstd's rules; an empty input is an empty output. Each Read returns as soon as
// some bytes are decoded. Read throws DecompressionError with zstd's own text
// for undecodable data (a frame declaring a window above 2 GiB gives "Frame
// requires too much memory for decoding"), std::bad_alloc when there is no
// memory for a frame's window, EndOfStreamError("Premature end of stream")
// when the input ends inside a frame, and whatever `input` throws.
std::unique_ptr<ReadableStream> Decompress(std::unique_ptr<ReadableStream> input);

// The decompressed content of `data`, at most `max` bytes. Throws
// InvalidDataError("decompresses to more than <max> bytes") before holding more
// than `max` bytes, and the stream form's errors unchanged.
Bytes Decompress(std::span<const std::byte> data, std::int64_t max);

// The file rebuilt from `old_data` and a patch made against it (zstd's
// patch-from mode: old_data is the raw-content prefix of every frame), exactly
// `size` bytes long. Throws InvalidDataError: "a patch result of <size> bytes
// is too big" for a size outside 0..2,147,483,647 (before any decoding), "zstd:
// <text>" for any zstd failure (a result longer than `size` gives "zstd:
// Destination buffer is too small"), and "the patch produced <n> bytes instead
// of <size>" for a shorter result. No partial result is ever returned.
Bytes ApplyPatch(std::span<const std::byte> old_data, std::span<const std::byte> patch,
                 std::int64_t size);

// The file rebuilt from `old_data` and the patch read from `patch`, written
// into `output`, which is exactly as long as the result must be: the decoder
// keeps no window of its own, as the result so far is its history, so a big
// file can be rebuilt in a mapping of its file. `produced` hears after every
// few blocks how many bytes of `output` are final, and may throw to stop.
// Throws DecompressionError with zstd's text (or InvalidDataError "zstd:
// Destination buffer is too small" for a result longer than `output`),
// EndOfStreamError("Premature end of stream") for a patch cut inside a frame,
// InvalidDataError "the patch produced <n> bytes instead of <size>" for a
// shorter result, std::bad_alloc when the decoder gets no memory, and what
// `patch` throws.
void ApplyPatchTo(std::span<const std::byte> old_data, ReadableStream& patch,
                  std::span<std::byte> output, const std::function<void(std::size_t)>& produced);

// Throws InvalidDataError("zstd: " + zstd's text) when `code`, the result of a
// zstd function, is an error code; any other code passes.
void Check(std::size_t code);

}  // namespace aw::Zstd
