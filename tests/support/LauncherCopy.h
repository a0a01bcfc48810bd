#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updates/platform/Process.h"

namespace aw::test {

// What one run of the launcher gave.
struct LauncherResult {
    std::optional<std::int32_t> ExitCode;  // none: a signal ended it
    std::string Output;                    // standard output
    std::string Error;                     // standard error
};

// What this build's launcher says for "--version" and in its first log line
// when its version is `version` (BuildVersionText::Of for this build's key).
std::string SaidVersion(std::string_view version);

// `output` split into lines at this platform's line end (LineEnd); the line
// end after the last line is no line of its own.
std::vector<std::string> Lines(std::string_view output);

// The lines of `output` that are no progress lines, with what changes from
// run to run masked: the digits after "(pid ", after " in " (the install's
// seconds) and after "closed after " become "#".
std::vector<std::string> Events(std::string_view output);

// The progress lines of `output` (those starting with two spaces).
std::vector<std::string> ProgressLines(std::string_view output);

// The file name of this platform's launcher build ("AshfenWarden.exe" on
// Windows, SelfUpdate::ExecutableName), and one of a copy under another
// name, which is no launcher build but runs all the same.
std::string LauncherName();
std::string OtherLauncherName();

// A copy of the launcher executable that the build made, placed in a folder
// of its own under `name`, which tests start as a child process. Its
// environment is this process's without the variables launchers hand each
// other, with HOME set to `home`, so that nothing reaches the real user's
// folders.
class LauncherCopy {
public:
    LauncherCopy(const std::string& built, const std::string& folder, std::string home,
                 const std::string& name = LauncherName());

    const std::string& Path() const noexcept { return path_; }

    // How to start it with `args` and, on top of the environment,
    // `variables`; its output captured.
    ProcessStartInfo StartInfo(std::vector<std::string> args,
                               std::map<std::string, std::string> variables = {}) const;

    // Runs it to its end. Throws std::runtime_error for a run that takes
    // longer than two minutes, which is then killed.
    LauncherResult Run(std::vector<std::string> args,
                       std::map<std::string, std::string> variables = {}) const;

    // Run, started in the working folder `folder`.
    LauncherResult RunIn(const std::string& folder, std::vector<std::string> args,
                         std::map<std::string, std::string> variables = {}) const;

private:
    std::string path_;
    std::string home_;
};

}  // namespace aw::test
