#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "updates/base/BuildSettings.h"

namespace aw {

// The launcher's own settings, kept in "launcher.json" in the settings folder
// (the launcher's folder). Each member is none when its key is absent. A plain
// value: copies are independent.
class LauncherSettings {
public:
    // The file's name inside the settings folder.
    static constexpr std::string_view kFileName = "launcher.json";

    // The install folder chosen in the settings panel, a full path; none when
    // the install folder is the launcher's folder.
    std::optional<std::string> InstallFolder;
    // The update address saved from a signed channel file, as absolute text;
    // none when the built-in address is to be used.
    std::optional<std::string> UpdateUrl;

    // The settings stored in `folder`/launcher.json. A file that is missing,
    // unreadable, empty, the literal null, not valid JSON or UTF-8, or holding
    // a value of the wrong type gives default settings; only errors other than
    // the file system's and the document's propagate (std::bad_alloc).
    static LauncherSettings Load(const std::string& folder);

    // Writes `folder`/launcher.json through launcher.json.new, flushed and
    // moved over the file, so the file is never seen half-written. Throws the
    // IoError (or FileNotFoundError) or AccessDeniedError of the write or the
    // move.
    void Save(const std::string& folder) const;

    // Why `folder` cannot be the install folder, as a sentence for the settings
    // panel, or none when it can: "Choose a folder." when it is none, empty or
    // only white space; "The folder needs a full path." when it is not fully
    // qualified on `platform` (on "win-x64" a drive letter, ':' and a
    // separator, or a UNC path starting with two separators; elsewhere a
    // leading "/"); "That folder is a git checkout; the launcher never changes
    // one." when it or its "client" folder holds a ".git" entry. Throws nothing
    // but std::bad_alloc.
    static std::optional<std::string> Problem(std::optional<std::string_view> folder,
                                              std::string_view platform = BuildSettings::Platform);

    bool operator==(const LauncherSettings&) const = default;
};

}  // namespace aw
