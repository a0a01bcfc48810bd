#pragma once

#include <cstdint>
#include <span>

#include "updates/base/Streams.h"
#include "updates/trust/Sha256.h"

namespace aw {

// A writable stream that passes everything on to another stream while hashing
// and counting it, so that a file is checked against its expected size and
// digest in the same pass that writes it. Serves one writer at a time.
class HashingWriter final : public WritableStream {
public:
    // Writes go to `inner`, which the caller owns and must keep open as long as
    // it writes through this writer; it is left open afterwards.
    explicit HashingWriter(WritableStream& inner) : inner_(inner) {}

    // Hashes `data`, then writes it to the inner stream, then counts it. A
    // failed inner write throws its error; its bytes stay in the hash but are
    // not counted in Written().
    void Write(std::span<const std::byte> data) override;
    // Flushes the inner stream.
    void Flush() override { inner_.Flush(); }

    // The hash of everything written; the owner takes the final digest with
    // FinishHex() after the last write.
    Sha256& Hash() noexcept { return hash_; }
    // The number of bytes the inner stream accepted.
    std::int64_t Written() const noexcept { return written_; }

private:
    WritableStream& inner_;
    Sha256 hash_;
    std::int64_t written_ = 0;
};

}  // namespace aw
