/*
 * Writes a launcher's version text and reads it back: VersionOf undoes Of when both get the same
 * development_key.
 */
#include "updates/launch/BuildVersionText.h"

#include "updates/format/LauncherVersion.h"

namespace aw::BuildVersionText {

std::string Of(std::string_view version, bool development_key) {
    std::string text(version);
    if (development_key) {
        text += kDevelopmentKeyMark;
    }
    return text;
}

std::optional<std::string> VersionOf(std::string_view text, bool development_key) {
    if (development_key) {
        if (!text.ends_with(kDevelopmentKeyMark)) {
            return std::nullopt;
        }
        text.remove_suffix(kDevelopmentKeyMark.size());
    }
    // Without development_key the mark is still on a marked text, which therefore fails to parse
    // as a version.
    if (!LauncherVersion::Parse(text)) {
        return std::nullopt;
    }
    return std::string(text);
}

}  // namespace aw::BuildVersionText
