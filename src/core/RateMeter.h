#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace aw {

// The transfer rate over a sliding window of about 8 seconds of samples, and
// never fewer than the last two. Not thread-safe: one thread feeds it.
class RateMeter {
public:
    // Adds a sample: `seconds` on a monotonic clock, `bytes` done so far.
    // Returns bytes per second since the oldest sample kept, or none until a
    // second has passed since it and the bytes have grown.
    std::optional<double> Add(double seconds, std::int64_t bytes);

    // Drops every sample.
    void Reset() noexcept { samples_.clear(); }

private:
    static constexpr double kWindowSeconds = 8.0;
    static constexpr double kMinimumSpanSeconds = 1.0;

    std::deque<std::pair<double, std::int64_t>> samples_;
};

}  // namespace aw
