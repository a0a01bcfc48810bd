/*
 * Turns version text into three numbers that can be compared, and an executable's own version into
 * text of the same three-part shape.
 */
#include "updates/format/LauncherVersion.h"

#include "updates/base/VersionText.h"

namespace aw {

std::optional<LauncherVersion> LauncherVersion::Parse(std::string_view text) {
    const auto numbers = VersionText::Numbers(text, 3);
    if (!numbers) {
        return std::nullopt;
    }
    return LauncherVersion{(*numbers)[0], (*numbers)[1], (*numbers)[2]};
}

std::string LauncherVersion::Of(const std::optional<ExecutableVersion>& version) {
    if (!version) {
        return "0.0.0";
    }
    // An absent build is negative, so 2.5 with build -1 becomes "2.5.0".
    const std::int32_t build = version->Build < 0 ? 0 : version->Build;
    return std::to_string(version->Major) + "." + std::to_string(version->Minor) + "." +
           std::to_string(build);
}

}  // namespace aw
