#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

#include "updates/base/Bytes.h"
#include "updates/base/Streams.h"

namespace aw::test {

// A readable stream over bytes it owns that hands them out in pieces of at
// most `piece` bytes and, once they are spent, either ends or throws `failure`
// on every further read: a network body that stalls, breaks or is cancelled.
class ScriptedReadStream final : public ReadableStream {
public:
    explicit ScriptedReadStream(Bytes data, std::size_t piece = SIZE_MAX,
                                std::exception_ptr failure = nullptr)
        : data_(std::move(data)), piece_(piece), failure_(std::move(failure)) {}

    std::size_t Read(std::span<std::byte> buffer) override;

    // How many bytes have been handed out.
    std::size_t Position() const noexcept { return position_; }

private:
    Bytes data_;
    std::size_t piece_;
    std::exception_ptr failure_;
    std::size_t position_ = 0;
};

}  // namespace aw::test
