#pragma once

#include <string>
#include <string_view>

#include "updates/base/Bytes.h"
#include "updates/base/LineEnd.h"
#include "updates/platform/FileSystem.h"

namespace aw::test {

// The whole file at `path` as text, byte for byte. Throws what
// FileSystem::ReadAllBytes throws.
inline std::string ReadText(const std::string& path) {
    return std::string(AsText(FileSystem::ReadAllBytes(path)));
}

// What the launcher says of a path whose folder is missing: the system's own
// words, which differ between Windows and POSIX.
inline constexpr std::string_view kMissingFolderText =
    BuildSettings::Platform == "win-x64" ? "Path not found" : "No such file or directory";

// What the launcher says of a missing file: the system's own words.
inline constexpr std::string_view kMissingFileText =
    BuildSettings::Platform == "win-x64" ? "File not found" : "No such file or directory";

// `path` with each '/' turned into this platform's separator: a path spelled
// as the launcher joins it.
inline std::string NativePath(std::string path) {
    for (char& c : path) {
        if (c == '/') {
            c = FileSystem::Separator();
        }
    }
    return path;
}

// `text` with each "\n" turned into this platform's line end: what the
// launcher writes for text given with LF.
inline std::string PlatformLines(std::string_view text) {
    std::string lines;
    for (const char c : text) {
        if (c == '\n') {
            lines += LineEnd();
        } else {
            lines += c;
        }
    }
    return lines;
}

}  // namespace aw::test
