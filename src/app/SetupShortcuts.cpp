/*
 * Puts the launcher into the user's menu: through MakeLinks on win-x64, and on any other platform
 * as an icon and a desktop entry under a data folder. MenuPathsFor alone decides where those two
 * files go, so ShortcutFiles names exactly what MakeMenuEntry writes. Both files go through
 * WriteIfChanged, which leaves a file alone when it already holds the right bytes.
 */
#include "app/Headless.h"
#include "app/Resources.h"
#include "app/Setup.h"
#include "updates/base/Errors.h"
#include "updates/launch/FirstRun.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/UserFolders.h"

namespace aw::Setup {

namespace {

std::string JoinAll(std::string path, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        path = FileSystem::Join(path, name);
    }
    return path;
}

Bytes ReadToEnd(ReadableStream& content) {
    Bytes bytes;
    std::byte buffer[65536];
    // A count of 0 ends the content. A read may fill only part of the buffer, so just the first
    // count bytes are appended.
    for (std::size_t count; (count = content.Read(buffer)) > 0;) {
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    return bytes;
}

bool Holds(const std::string& path, std::span<const std::byte> bytes) {
    // The length is compared first, so a file of another size is told apart without being read.
    return FileSystem::FileLength(path) == static_cast<std::int64_t>(bytes.size()) &&
           std::ranges::equal(FileSystem::ReadAllBytes(path), bytes);
}

// Where the icon and the desktop entry go under the data folder.
struct MenuPaths {
    std::string Icon;
    std::string Entry;
};

MenuPaths MenuPathsFor(const std::optional<std::string>& shortcuts) {
    const std::string data =
        FileSystem::FullPath(shortcuts ? *shortcuts : UserFolders::LocalApplicationData());
    return {JoinAll(data, {"icons", "hicolor", "256x256", "apps", "ashfenwarden.png"}),
            JoinAll(data, {"applications", "ashfenwarden.desktop"})};
}

// The icon and the desktop entry under the data folder.
void MakeMenuEntry(const std::string& exe, const std::optional<std::string>& shortcuts) {
    const auto [icon, entry] = MenuPathsFor(shortcuts);
    const std::string icon_folder = FileSystem::Parent(icon);
    const std::string entry_folder = FileSystem::Parent(entry);
    // Made before anything is written, so that a path the entry cannot hold
    // leaves no icon without an entry behind.
    const std::string text = FirstRun::DesktopEntry(exe, icon);

    FileSystem::CreateDirectories(icon_folder);
    const auto icon_bytes = Resources::Find("awicon-256.png");
    if (!icon_bytes) {
        throw InvalidOperationError("the launcher has no icon inside");
    }
    MemoryReadStream icon_content(*icon_bytes);
    WriteIfChanged(icon, icon_content);

    // The entry comes last because its text was built with the icon's path: once it appears, the
    // icon is already in place.
    FileSystem::CreateDirectories(entry_folder);
    MemoryReadStream entry_content(AsBytes(text));
    WriteIfChanged(entry, entry_content);
    Headless::Say("menu entry: " + entry);
}

}  // namespace

void MakeShortcuts(const std::string& exe, std::string_view platform,
                   const std::optional<std::string>& shortcuts) {
    if (platform == "win-x64") {
        MakeLinks(exe, shortcuts);
    } else {
        MakeMenuEntry(exe, shortcuts);
    }
}

std::vector<std::string> ShortcutFiles(std::string_view platform,
                                       const std::optional<std::string>& shortcuts) {
    // The result is empty here although MakeLinks does make links: only the icon and the entry are
    // listed.
    if (platform == "win-x64") {
        return {};
    }
    const auto [icon, entry] = MenuPathsFor(shortcuts);
    return {icon, entry};
}

void WriteIfChanged(const std::string& path, ReadableStream& content) {
    // The whole content is needed before the file is touched, both for the comparison and for the
    // replacement.
    const Bytes bytes = ReadToEnd(content);
    if (Holds(path, bytes)) {
        return;
    }
    FileSystem::ReplaceDurably(path, bytes);
}

}  // namespace aw::Setup
