/*
 * Derives the values that describe one launcher process and answers where a run installs to and
 * updates from. The constructor works them out from its arguments, turning to the current folder
 * only when no executable is given. Storage holds the one process-wide value, which SetCurrent
 * overwrites and Current fills on demand; neither takes a lock, so SetCurrent has to come before
 * other threads read. InstallRoot and ChooseUpdateAddress look at the options on each call and
 * store nothing.
 */
#include "app/Program.h"

#include <utility>

#include "app/ThisExecutable.h"
#include "core/LauncherSettings.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/Errors.h"
#include "updates/format/LauncherVersion.h"
#include "updates/launch/BuildVersionText.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSystem.h"

namespace aw {

namespace {

// The build's version as the executable's own version number carries it.
std::optional<LauncherVersion::ExecutableVersion> BuildVersion() {
    const auto version = LauncherVersion::Parse(BuildSettings::LauncherVersion);
    if (!version) {
        return std::nullopt;
    }
    // The fourth number is fixed at 0: "1.0.5" gives 1, 0, 5, 0.
    return LauncherVersion::ExecutableVersion{version->Major, version->Minor, version->Build, 0};
}

// A function-local static is built on first use, so it does not depend on the order in which other
// files' statics are set up.
std::optional<Program>& Storage() {
    static std::optional<Program> program;
    return program;
}

}  // namespace

Program::Program(std::string platform, std::string version, std::optional<std::string> updated,
                 std::optional<std::string> executable)
    : platform_(std::move(platform)), version_(std::move(version)) {
    if (updated && !updated->empty()) {
        updated_ = std::move(updated);
    }
    // A renamed executable fails this comparison and cannot update itself, yet its folder still
    // becomes launcher_folder_ below.
    if (executable && FileSystem::FileName(*executable) == SelfUpdate::ExecutableName(platform_)) {
        // Copied, not moved, because the folder is taken from the same path next.
        self_updatable_ = executable;
    }
    launcher_folder_ = executable ? FileSystem::Parent(*executable) : FileSystem::FullPath(".");
}

Program Program::OfThisProcess(std::optional<std::string> updated) {
    return Program(std::string(BuildSettings::Platform), LauncherVersion::Of(BuildVersion()),
                   std::move(updated), ThisExecutable::Path());
}

std::string Program::SaidVersion() const {
    return BuildVersionText::Of(version_, BuildSettings::UsesDevelopmentKey);
}

const Program& Program::Current() {
    std::optional<Program>& program = Storage();
    if (!program) {
        program = OfThisProcess(std::nullopt);
    }
    return *program;
}

void Program::SetCurrent(Program program) {
    Storage() = std::move(program);
}

std::string Program::InstallRoot(const Headless::Options& options) const {
    if (const auto root = Headless::Value(options, "root")) {
        // An empty text would reach the system as no path at all.
        if (root->empty()) {
            throw InvalidOperationError("--root \"\": the install folder is empty");
        }
        return FileSystem::FullPath(*root);
    }
    // An empty text (a hand-edited file) names no folder; taken as a path it
    // would fail every run, "--version" included.
    if (const auto folder = LauncherSettings::Load(launcher_folder_).InstallFolder;
        folder && !folder->empty()) {
        return FileSystem::FullPath(*folder);
    }
    return FileSystem::FullPath(launcher_folder_);
}

UpdateAddress Program::ChooseUpdateAddress(const Headless::Options& options,
                                           const UpdateAddress::Log& log) const {
    const auto url = Headless::Value(options, "url");
    // The view points into url, which lives until Choose has returned.
    return UpdateAddress::Choose(url ? std::optional<std::string_view>(*url) : std::nullopt,
                                 launcher_folder_, log);
}

}  // namespace aw
