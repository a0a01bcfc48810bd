#include "updates/launch/FirstRun.h"

#include "updates/base/BuildSettings.h"
#include "updates/base/Errors.h"
#include "updates/launch/BuildVersionText.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/Process.h"

namespace aw::FirstRun {

namespace {

// Far more than any version line. Output that reaches it is no answer, and
// the rest of it is not kept: an installed build that writes without end
// must not fill the memory of the launcher that asks it.
constexpr std::size_t kAnswerLimit = 4096;

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

std::optional<std::string> Ask(const std::string& exe, std::chrono::nanoseconds limit) {
    ProcessStartInfo info;
    info.Executable = exe;
    info.Arguments = {"--version"};
    info.WorkingFolder = FileSystem::Parent(FileSystem::FullPath(exe));
    info.Variables = {{"AW_LAUNCHER_INSTALLED", "1"}};
    // A group of its own, so that a launcher that hangs goes with everything
    // it started.
    info.NewProcessGroup = true;
    info.CaptureOutput = true;
    info.CaptureLimit = kAnswerLimit;
    Process process = Process::Start(info);
    if (!process.WaitForExit({}, limit)) {
        process.KillTree();
        return std::nullopt;
    }
    if (process.StandardOutput().size() >= kAnswerLimit) {
        return std::nullopt;
    }
    return BuildVersionText::VersionOf(Trimmed(process.StandardOutput()),
                                       BuildSettings::UsesDevelopmentKey);
}

}  // namespace

std::optional<std::string> AskVersion(const std::string& exe, std::chrono::nanoseconds limit) {
    // Whatever keeps the installed launcher from answering only means that
    // it gives no version.
    try {
        return Ask(exe, limit);
    } catch (const IoError&) {
    } catch (const InvalidOperationError&) {
    } catch (const AccessDeniedError&) {
    }
    return std::nullopt;
}

}  // namespace aw::FirstRun
