/*
 * Installs a launcher build from one folder into another through a staging folder, and returns the
 * full path of the launcher executable in the target. The checks on both folders come first, then
 * the copying to ".aw-launcher/setup" under the target, and SelfUpdate::Apply gets that staging
 * folder, not the source. An exception at one step keeps the later ones from running.
 */
#include "updates/launch/FirstRun.h"

#include <memory>

#include "updates/base/Errors.h"
#include "updates/install/OwnFolders.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"

namespace aw::FirstRun {

namespace {

constexpr std::size_t kCopyBufferSize = 256 * 1024;

void Copy(const std::string& from, const std::string& to) {
    File source = File::OpenRead(from);
    File copy = File::CreateFresh(to);
    const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kCopyBufferSize);
    CopyStream(source, copy, std::span(buffer.get(), kCopyBufferSize), {});
    // A short copy is caught here, before Apply is given the staging folder.
    if (copy.Length() != source.Length()) {
        throw IoError(FileSystem::FullPath(to) + ": the copy is cut short");
    }
    copy.Close();
}

// "a" and "b" with ", " give "a, b"; no names give an empty text.
std::string Joined(const std::vector<std::string>& names, std::string_view separator) {
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty()) {
            text += separator;
        }
        text += name;
    }
    return text;
}

}  // namespace

std::string Install(const std::string& source, const std::string& target,
                    std::string_view platform) {
    const std::vector<std::string> missing = Missing(source, platform);
    if (!missing.empty()) {
        throw InvalidDataError(Joined(missing, ", ") +
                               " missing next to the launcher: unpack the whole download first");
    }
    if (const std::optional<std::string> problem = Problem(target)) {
        throw InvalidOperationError(*problem);
    }
    const std::string state_folder = FileSystem::Join(target, ".aw-launcher");
    // Must come before the removal and creation below, which work inside this folder.
    OwnFolders::RefuseAt(state_folder, "launcher", "launcher folder");
    const std::string setup = FileSystem::Join(state_folder, "setup");
    // A run that stopped midway leaves its files here, and they must not mix with this build's.
    FileSystem::RemoveTree(setup);
    FileSystem::CreateDirectories(setup);
    for (const std::string_view name : LauncherFiles(platform)) {
        Copy(FileSystem::Join(source, name), FileSystem::Join(setup, name));
    }
    SelfUpdate::Apply(target, setup, platform, true);
    FileSystem::RemoveEmptyDirectory(setup);
    return FileSystem::Join(FileSystem::FullPath(target), SelfUpdate::ExecutableName(platform));
}

}  // namespace aw::FirstRun
