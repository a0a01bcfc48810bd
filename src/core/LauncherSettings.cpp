#include "core/LauncherSettings.h"

#include "core/SettingsJson.h"
#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"
#include "updates/install/InstallFolder.h"
#include "updates/platform/FileSystem.h"

namespace aw {

namespace {

bool IsBlank(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (!Unicode::IsWhiteSpace(Unicode::DecodeNext(text, at))) {
            return false;
        }
    }
    return true;
}

bool IsAsciiLetter(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

bool IsWindowsSeparator(char character) {
    return character == '\\' || character == '/';
}

// A path that names one place whatever the current folder and drive are.
bool IsFullyQualified(std::string_view path, std::string_view platform) {
    if (platform != "win-x64") {
        return path.starts_with('/');
    }
    if (path.size() >= 2 && IsWindowsSeparator(path[0]) && IsWindowsSeparator(path[1])) {
        return true;  // a UNC or device path
    }
    return path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' &&
           IsWindowsSeparator(path[2]);
}

// A path the system will not look into is no proof of a checkout; whatever
// later uses the folder meets the real error and reports it.
bool IsGitCheckout(std::string_view folder) {
    try {
        return InstallFolder::IsGitCheckout(folder);
    } catch (const IoError&) {
    } catch (const AccessDeniedError&) {
    }
    return false;
}

}  // namespace

LauncherSettings LauncherSettings::Load(const std::string& folder) {
    try {
        return SettingsJson::Read(FileSystem::ReadAllBytes(FileSystem::Join(folder, kFileName)));
    } catch (const IoError&) {
        // Missing or unreadable: the launcher runs on with its defaults.
    } catch (const AccessDeniedError&) {
    } catch (const InvalidDataError&) {
        // A damaged file is replaced by the next save.
    }
    return {};
}

void LauncherSettings::Save(const std::string& folder) const {
    FileSystem::ReplaceDurably(FileSystem::Join(folder, kFileName), SettingsJson::Write(*this));
}

std::optional<std::string> LauncherSettings::Problem(std::optional<std::string_view> folder,
                                                     std::string_view platform) {
    if (!folder || IsBlank(*folder)) {
        return "Choose a folder.";
    }
    if (!IsFullyQualified(*folder, platform)) {
        return "The folder needs a full path.";
    }
    if (IsGitCheckout(*folder)) {
        return "That folder is a git checkout; the launcher never changes one.";
    }
    return std::nullopt;
}

}  // namespace aw
