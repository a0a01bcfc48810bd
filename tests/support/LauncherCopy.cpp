/*
 * Starts a copied launcher as a child process and makes its output comparable between runs. Run
 * goes through RunIn, which takes its settings from StartInfo, waits for the end and collects the
 * exit code and both streams. Events and ProgressLines then divide the output between them by its
 * two-space indent, both on top of Lines.
 */
#include "support/LauncherCopy.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "support/ChildProcess.h"
#include "support/ProcessProbe.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/LineEnd.h"
#include "updates/launch/BuildVersionText.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSystem.h"

namespace aw::test {

namespace {

// `line` with every run of digits and points that follows `prefix` as "#".
std::string Masked(std::string_view line, std::string_view prefix) {
    std::string masked;
    // Each pass moves the text up to and including the prefix into the result and searches only
    // the rest, so repeated prefixes are masked too. With "(pid ", the line "(pid 4312) up"
    // becomes "(pid #) up".
    for (std::size_t at = line.find(prefix); at != std::string_view::npos; at = line.find(prefix)) {
        const std::size_t start = at + prefix.size();
        masked += line.substr(0, start);
        line.remove_prefix(start);
        // The search gives npos when the line ends in digits, which min turns into the rest's
        // length. Points count as digits, so "3.25" becomes a single "#".
        const std::size_t digits = std::min(line.find_first_not_of("0123456789."), line.size());
        if (digits > 0) {
            masked += '#';
            line.remove_prefix(digits);
        }
    }
    return masked += line;
}

}  // namespace

std::string SaidVersion(std::string_view version) {
    return BuildVersionText::Of(version, BuildSettings::UsesDevelopmentKey);
}

std::vector<std::string> Lines(std::string_view output) {
    const std::string_view line_end = LineEnd();
    std::vector<std::string> lines;
    while (!output.empty()) {
        // Without a further line end, substr takes all that is left. With "\n" as line end,
        // "a\n\nb" gives "a", "" and "b", while "a\n" gives "a" alone.
        const std::size_t end = output.find(line_end);
        lines.emplace_back(output.substr(0, end));
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + line_end.size());
    }
    return lines;
}

std::string LauncherName() {
    return SelfUpdate::ExecutableName(BuildSettings::Platform);
}

std::string OtherLauncherName() {
    // The name a program of the system would have, yet not the launcher's.
    return BuildSettings::Platform == "win-x64" ? "awl.exe" : "awl";
}

std::vector<std::string> Events(std::string_view output) {
    std::vector<std::string> events;
    for (std::string& line : Lines(output)) {
        if (!line.starts_with("  ")) {
            // The three maskings are nested, so one line can have several kinds of number
            // replaced.
            events.push_back(Masked(Masked(Masked(line, "(pid "), " in "), "closed after "));
        }
    }
    return events;
}

std::vector<std::string> ProgressLines(std::string_view output) {
    std::vector<std::string> lines;
    for (std::string& line : Lines(output)) {
        if (line.starts_with("  ")) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

LauncherCopy::LauncherCopy(const std::string& built, const std::string& folder, std::string home,
                           const std::string& name)
    : path_(FileSystem::Join(folder, name)), home_(std::move(home)) {
    CopyProgram(built, path_);
}

ProcessStartInfo LauncherCopy::StartInfo(std::vector<std::string> args,
                                         std::map<std::string, std::string> variables) const {
    ProcessStartInfo info;
    info.Executable = path_;
    info.Arguments = std::move(args);
    info.Variables = std::move(variables);
    // try_emplace leaves an existing entry alone, so a HOME among the caller's variables wins over
    // home_.
    info.Variables.try_emplace("HOME", home_);
    info.RemovedVariables = {"AW_LAUNCHER_UPDATED", "AW_LAUNCHER_INSTALLED", "AW_LAUNCHER_LOG"};
    info.CaptureOutput = true;
    return info;
}

LauncherResult LauncherCopy::Run(std::vector<std::string> args,
                                 std::map<std::string, std::string> variables) const {
    return RunIn({}, std::move(args), std::move(variables));
}

LauncherResult LauncherCopy::RunIn(const std::string& folder, std::vector<std::string> args,
                                   std::map<std::string, std::string> variables) const {
    ProcessStartInfo info = StartInfo(std::move(args), std::move(variables));
    // An empty folder, which Run passes, leaves WorkingFolder at its default.
    if (!folder.empty()) {
        info.WorkingFolder = folder;
    }
    ChildProcess launcher(Process::Start(info));
    // The output so far goes into the exception, as the caller gets no result to look at.
    if (!launcher->WaitForExit({}, std::chrono::minutes(2))) {
        throw std::runtime_error("the launcher did not end; it said: " +
                                 launcher->StandardOutput());
    }
    return {launcher->ExitCode(), launcher->StandardOutput(), launcher->StandardError()};
}

}  // namespace aw::test
