#include "updates/launch/SelfUpdate.h"

#include <algorithm>
#include <filesystem>

#include "updates/base/Errors.h"
#include "updates/base/Hex.h"
#include "updates/base/LineEnd.h"
#include "updates/base/Unicode.h"
#include "updates/install/StepHook.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSwap.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/SecureRandom.h"

namespace aw {

namespace {

// The files of `source_folder` in the order they move: the executable last,
// so that a failure on any other file leaves the old executable in place.
std::vector<std::string> MoveOrder(const std::string& source_folder, std::string_view platform) {
    std::vector<std::string> names = FileSystem::ListFiles(source_folder);
    const std::string executable = SelfUpdate::ExecutableName(platform);
    const auto is_executable = [&](const std::string& name) {
        return Unicode::EqualsIgnoreCase(name, executable);
    };
    const auto others_end = std::stable_partition(
        names.begin(), names.end(), [&](const std::string& name) { return !is_executable(name); });
    if (others_end == names.end()) {
        throw InvalidDataError(source_folder + ": no " + executable);
    }
    std::sort(names.begin(), others_end);
    return names;
}

// Appends one line to the list of files moved aside, on the disk before the
// file moves, so that every aside file is listed for the cleanup.
void ListAside(const std::string& list, std::string_view name, std::string_view line_end) {
    File file = File::AppendRefusingLink(list);
    file.Write(AsBytes(std::string(name) + std::string(line_end)));
    file.Sync();
    file.Close();
}

// Where the system lets a rename replace the running launcher's file, `to`
// keeps its file at every moment: the old file gets its aside name as a
// second name first, and the new file then takes `to` in one rename. A crash
// or a power cut at any point leaves a launcher that starts.
bool ReplaceKeepingName(const std::string& from, const std::string& to, const std::string& old) {
    if (!FileSwap::RenamesOverRunningFiles() || !FileSwap::TryHardLink(to, old)) {
        return false;
    }
    if constexpr (StepHook::kEnabled) {
        StepHook::Reached("launcher-kept-aside");
    }
    try {
        FileSystem::Move(from, to, true);
    } catch (const Error&) {
        // The old file keeps its own name; the second one is not needed.
        FileSystem::TryRemoveFile(old);
        throw;
    }
    return true;
}

// Moves the existing `to` aside to `old`, then `from` into its place: the way
// where a running program's file can only be moved (Windows), or where the
// file system keeps one name per file. Nothing else runs between the two
// renames; when the second fails, `to` comes back, so that no name is left
// without its file: for the executable, that would leave no launcher.
void ReplaceAside(const std::string& from, const std::string& to, const std::string& old) {
    if (ReplaceKeepingName(from, to, old)) {
        return;
    }
    FileSystem::Move(to, old, false);
    if constexpr (StepHook::kEnabled) {
        StepHook::Reached("launcher-moved-aside");
    }
    try {
        FileSystem::Move(from, to, false);
    } catch (const Error&) {
        try {
            FileSystem::Move(old, to, false);
        } catch (const Error&) {
            // The old file stays under its listed aside name; the first error
            // says what went wrong.
        }
        throw;
    }
}

// A launcher file ready to take its place: runnable, and its content on the
// disk before its name is, so that a crash never leaves an empty launcher.
void Prepare(const std::string& path) {
    FileSystem::SetExecutable(path, true);
    File::OpenRead(path).Sync();
}

}  // namespace

std::vector<std::string> SelfUpdate::Apply(const std::string& target_folder,
                                           const std::string& source_folder,
                                           std::string_view platform, bool aside) {
    const std::vector<std::string> names = MoveOrder(source_folder, platform);
    const std::string list =
        FileSystem::Join(FileSystem::Join(target_folder, ".aw-launcher"), "aside.txt");
    FileSystem::CreateDirectories(FileSystem::Parent(list));
    for (const std::string& name : names) {
        const std::string from = FileSystem::Join(source_folder, name);
        const std::string to = FileSystem::Join(target_folder, name);
        Prepare(from);
        if (aside && FileSystem::EntryExists(to)) {
            const std::string old = AsideName(to);
            ListAside(list, FileSystem::FileName(old), LineEnd(platform));
            ReplaceAside(from, to, old);
        } else {
            FileSystem::Move(from, to, true);
        }
        if constexpr (StepHook::kEnabled) {
            StepHook::Reached("launcher-file-moved");
        }
    }
    FileSystem::SyncDirectory(target_folder);
    return names;
}

std::string SelfUpdate::AsideName(const std::string& path) {
    const std::filesystem::path file(path);
    const std::string stem = file.stem().string();
    const std::string extension = file.extension().string();
    const std::string candidate =
        FileSystem::Join(FileSystem::Parent(path), stem + ".old" + extension);
    if (FileSystem::TryRemoveFile(candidate)) {
        return candidate;
    }
    // Still held, typically by the launcher that the previous swap replaced.
    const std::string tag = LowerHex(RandomBytes(4));
    return FileSystem::Join(FileSystem::Parent(path), stem + ".old-" + tag + extension);
}

}  // namespace aw

namespace aw {

void SelfUpdate::PutBack(const std::string& target_folder, std::string_view platform) {
    const std::string list =
        FileSystem::Join(FileSystem::Join(target_folder, ".aw-launcher"), "aside.txt");
    const std::string exe = FileSystem::Join(target_folder, ExecutableName(platform));
    const std::filesystem::path name(ExecutableName(platform));
    const std::string stem = name.stem().string() + ".old";
    const std::string content = FileSystem::FileExists(list)
                                    ? std::string(AsText(FileSystem::ReadAllBytes(list)))
                                    : std::string();
    std::string_view text = content;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    const std::string_view last = text.substr(text.find_last_of("\r\n") + 1);
    if (!last.starts_with(stem) || !last.ends_with(name.extension().string()) ||
        last.find_first_of("/\\") != std::string_view::npos) {
        throw IoError(target_folder + ": no launcher executable lies aside");
    }
    FileSystem::Move(FileSystem::Join(target_folder, last), exe, true);
    FileSystem::SyncDirectory(target_folder);
}

}  // namespace aw
