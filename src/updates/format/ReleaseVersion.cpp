/*
 * Turns version text into four range-checked numbers, or none when the text or a range fails.
 */
#include "updates/format/ReleaseVersion.h"

#include "updates/base/VersionText.h"

namespace aw {

std::optional<ReleaseVersion> ReleaseVersion::Parse(std::string_view text) {
    const auto numbers = VersionText::Numbers(text, 4);
    if (!numbers) {
        return std::nullopt;
    }
    const ReleaseVersion version{(*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]};
    // Year has no range here: 2024.12.31.1 passes, 2024.13.1.1 fails on the month.
    if (version.Month < 1 || version.Month > 12 || version.Day < 1 || version.Day > 31 ||
        version.Number < 1) {
        return std::nullopt;
    }
    return version;
}

}  // namespace aw
