/*
 * Decides whether a launcher build runs where it is, starts the installed copy or installs itself.
 * Plan tries its rules in order and returns at the first that fits, going from path checks to
 * CompareInstalled, which asks the installed executable for its version and hashes files only when
 * the versions are equal. Missing and SameFiles both go by the list from LauncherFiles, so a file
 * added there is covered by both.
 */
#include "updates/launch/FirstRun.h"

#include <array>

#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"
#include "updates/format/LauncherVersion.h"
#include "updates/install/InstallFolder.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/UserFolders.h"
#include "updates/trust/Hashing.h"

namespace aw::FirstRun {

namespace {

// The executable alone on both platforms. The Linux build links the system's
// Qt libraries, which the package manager keeps, so nothing of Qt travels
// with it. The Windows build links Qt statically, because a flat launcher
// pack cannot carry the plugin folders that a shared Qt loads from beside
// the executable. A library added beside the executable joins these lists.
constexpr std::array<std::string_view, 1> kWindowsFiles{"AshfenWarden.exe"};
constexpr std::array<std::string_view, 1> kOtherFiles{"ashfenwarden-launcher"};

std::string WithoutTrailingSeparator(std::string path) {
    // The size check keeps a root folder: "/opt/aw//" becomes "/opt/aw", but "/" stays "/".
    while (path.size() > 1 && path.back() == FileSystem::Separator()) {
        path.pop_back();
    }
    return path;
}

// Compares the lengths first, which spares hashing two files that cannot be equal. A file without
// a length, such as a missing one, is never the same as another, not even when both are missing.
bool SameFile(const std::string& a, const std::string& b) {
    const auto length = FileSystem::FileLength(a);
    return length && length == FileSystem::FileLength(b) &&
           Hashing::Sha256File(a) == Hashing::Sha256File(b);
}

// Rules 4 to 9: what the launcher installed in `folder` says about itself.
FirstRunPlan CompareInstalled(const std::string& here, const std::string& folder,
                              std::string_view platform, std::string_view current_version,
                              const VersionQuery& ask_version) {
    const std::string exe = FileSystem::Join(folder, SelfUpdate::ExecutableName(platform));
    // Checked before the query, so that ask_version is never given a path where no file stands.
    if (!FileSystem::FileExists(exe)) {
        return {FirstRunAction::Install, folder, std::nullopt, "no launcher is installed"};
    }
    const std::optional<std::string> answer = ask_version(exe);
    // No answer is parsed as an empty text and so falls under the same rule as an answer that is
    // no version.
    const auto installed = LauncherVersion::Parse(answer.value_or(""));
    const auto current = LauncherVersion::Parse(current_version);
    if (!installed || !current) {
        return {FirstRunAction::Install, folder, std::nullopt,
                "the installed launcher does not say its version"};
    }
    // The newer side wins, so an old download never replaces a newer install: with 1.5.0
    // installed, a 1.4.0 build starts the installed copy and a 1.6.0 build installs itself.
    if (*current < *installed) {
        return {FirstRunAction::StartInstalled, folder, answer,
                "the installed launcher " + *answer + " is newer"};
    }
    if (*installed < *current) {
        return {FirstRunAction::Install, folder, answer,
                "the installed launcher " + *answer + " is older"};
    }
    // Two builds can carry the same version, so here the bytes decide. This comes last because it
    // may read every launcher file in both folders.
    if (SameFiles(here, folder, platform)) {
        return {FirstRunAction::StartInstalled, folder, answer, "this build is installed"};
    }
    return {FirstRunAction::Install, folder, answer, "the installed files differ from this build"};
}

}  // namespace

// The spans point at constants that live as long as the program, so a caller may keep them.
std::span<const std::string_view> LauncherFiles(std::string_view platform) {
    if (platform == "win-x64") {
        return kWindowsFiles;
    }
    return kOtherFiles;
}

std::string DefaultFolder(std::string_view platform) {
    if (platform == "win-x64") {
        return FileSystem::Join(UserFolders::LocalApplicationData(), "AshfenWarden");
    }
    return FileSystem::Join(
        FileSystem::Join(FileSystem::Join(UserFolders::Home(), ".local"), "share"), "ashfenwarden");
}

bool SameFolder(std::string_view a, std::string_view b) {
    // Full paths make a relative and an absolute spelling comparable. Case is ignored on every
    // platform, so folders that differ only in case count as one.
    return Unicode::EqualsIgnoreCase(WithoutTrailingSeparator(FileSystem::FullPath(a)),
                                     WithoutTrailingSeparator(FileSystem::FullPath(b)));
}

FirstRunPlan Plan(const std::string& here, const std::string& target, std::string_view platform,
                  std::string_view current_version, const VersionQuery& ask_version, bool force) {
    const std::string folder = FileSystem::FullPath(target);
    // Stands before the use of force and before Problem: a launcher started from the install
    // folder runs there even when forced, and its folder is not judged as a target.
    if (SameFolder(here, target)) {
        return {FirstRunAction::RunHere, folder, std::string(current_version),
                "this is the installed launcher"};
    }
    // This is the only rule that force switches off; a refused target still throws, and the
    // version comparison still applies.
    if (!force && (FileSystem::DirectoryExists(InstallFolder::ClientFolder(here)) ||
                   FileSystem::FileExists(FileSystem::Join(here, "launcher.json")))) {
        return {FirstRunAction::RunHere, folder, std::nullopt,
                "this folder is a launcher folder of its own"};
    }
    if (const std::optional<std::string> problem = Problem(target)) {
        throw InvalidOperationError(*problem);
    }
    return CompareInstalled(here, folder, platform, current_version, ask_version);
}

std::optional<std::string> Problem(const std::string& target) {
    if (InstallFolder::IsGitCheckout(target)) {
        return target + " is a git checkout; the launcher is never installed into one";
    }
    if (FileSystem::FileExists(target)) {
        return target + " is a file";
    }
    // A target that does not exist yet is no problem; CompareInstalled then finds no executable in
    // it and chooses Install.
    return std::nullopt;
}

std::vector<std::string> Missing(const std::string& source, std::string_view platform) {
    std::vector<std::string> missing;
    for (const std::string_view name : LauncherFiles(platform)) {
        if (!FileSystem::FileExists(FileSystem::Join(source, name))) {
            missing.emplace_back(name);
        }
    }
    return missing;
}

bool SameFiles(const std::string& here, const std::string& target, std::string_view platform) {
    for (const std::string_view name : LauncherFiles(platform)) {
        // One differing or missing file settles the answer, and the remaining files are not read.
        if (!SameFile(FileSystem::Join(here, name), FileSystem::Join(target, name))) {
            return false;
        }
    }
    return true;
}

}  // namespace aw::FirstRun
