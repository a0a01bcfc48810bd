#include "updates/launch/FirstRun.h"

#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"
#include "updates/platform/FileSystem.h"

namespace aw::FirstRun {

namespace {

bool IsControl(char32_t code_point) {
    return code_point <= 0x1F || (code_point >= 0x7F && code_point <= 0x9F);
}

// A desktop entry is UTF-8 text of lines: a path that is not text, or that
// holds a line break or another control character, cannot be written intact.
void CheckPath(std::string_view path) {
    for (std::size_t position = 0; position < path.size();) {
        if (IsControl(Unicode::DecodeNext(path, position))) {
            throw InvalidArgumentError(Unicode::Printable(path) +
                                       ": a control character in a path");
        }
    }
    if (!Unicode::IsValid(path)) {
        throw InvalidArgumentError(Unicode::Printable(path) + ": a path that is not valid UTF-8");
    }
}

// `text` with a backslash before each character of `special`.
std::string Escaped(std::string_view text, std::string_view special) {
    std::string escaped;
    for (const char character : text) {
        if (special.find(character) != std::string_view::npos) {
            escaped += '\\';
        }
        escaped += character;
    }
    return escaped;
}

// `text` with each character of `doubled` written twice.
std::string Doubled(std::string_view text, char doubled) {
    std::string result;
    for (const char character : text) {
        result += character;
        if (character == doubled) {
            result += character;
        }
    }
    return result;
}

// The Exec value: one quoted argument, escaped by the quoting rules of the
// Exec key, then by the general escapes of a string value; '%' is doubled,
// as a single one would start a field code.
std::string ExecValue(std::string_view exe) {
    const std::string quoted = "\"" + Escaped(exe, "\"`$\\") + "\"";
    return Doubled(Doubled(quoted, '\\'), '%');
}

}  // namespace

std::string DesktopEntry(std::string_view exe, std::string_view icon) {
    CheckPath(exe);
    CheckPath(icon);
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=Ashfen Warden\n";
    text += "Comment=Keeps the Ashfen Warden client up to date and starts it\n";
    text += "Exec=" + ExecValue(exe) + "\n";
    text += "Path=" + Doubled(FileSystem::Parent(exe), '\\') + "\n";
    text += "Icon=" + Doubled(icon, '\\') + "\n";
    text += "Terminal=false\n";
    text += "Categories=Game;\n";
    return text;
}

}  // namespace aw::FirstRun
