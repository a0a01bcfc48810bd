#include <algorithm>
#include <utility>

#include "updates/install/Installer.h"

namespace aw {

Installer::Meter::Meter(ProgressSink progress, std::int64_t total)
    : progress_(std::move(progress)), total_(total) {}

void Installer::Meter::Finish() const {
    if (progress_) {
        progress_(
            InstallProgress{InstallPhase::Downloading, total_, total_, std::nullopt, 0, 0, 0, 0});
    }
}

Installer::Meter::FileBytes::FileBytes(Meter& meter, std::string label, std::int64_t total)
    : meter_(meter), label_(std::move(label)), total_(total) {}

void Installer::Meter::FileBytes::Report(std::int64_t count) {
    const std::int64_t file_done = done_.fetch_add(count) + count;
    const std::int64_t meter_done = meter_.done_.fetch_add(count) + count;
    if (meter_.progress_) {
        // A part counted as present and then restarted by the source counts
        // twice; the samples never show more than the totals.
        meter_.progress_(InstallProgress{InstallPhase::Downloading,
                                         std::min(meter_done, meter_.total_), meter_.total_, label_,
                                         std::min(file_done, total_), total_, 0, 0});
    }
}

}  // namespace aw
