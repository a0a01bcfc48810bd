#include "core/RateMeter.h"

namespace aw {

std::optional<double> RateMeter::Add(double seconds, std::int64_t bytes) {
    samples_.emplace_back(seconds, bytes);
    // Two samples always stay, so that a stall longer than the window still
    // yields the rate over the stall rather than nothing.
    while (samples_.size() > 2 && seconds - samples_.front().first > kWindowSeconds) {
        samples_.pop_front();
    }
    const auto [oldest_seconds, oldest_bytes] = samples_.front();
    if (seconds - oldest_seconds < kMinimumSpanSeconds || bytes <= oldest_bytes) {
        return std::nullopt;
    }
    return static_cast<double>(bytes - oldest_bytes) / (seconds - oldest_seconds);
}

}  // namespace aw
