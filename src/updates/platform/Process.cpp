#include "updates/platform/Process.h"

#include <algorithm>
#include <array>
#include <utility>

#include "updates/base/Errors.h"

namespace aw {

namespace {

void CheckText(const std::string& text) {
    // A NUL would silently cut the text short on its way to the child.
    if (text.find('\0') != std::string::npos) {
        throw InvalidArgumentError("a process's arguments or environment hold a NUL character");
    }
}

void CheckName(const std::string& name) {
    CheckText(name);
    if (name.empty() || name.find('=') != std::string::npos) {
        throw InvalidArgumentError(name + ": not an environment variable name");
    }
}

}  // namespace

void Process::Check(const ProcessStartInfo& info) {
    CheckText(info.Executable);
    CheckText(info.WorkingFolder);
    for (const std::string& argument : info.Arguments) {
        CheckText(argument);
    }
    for (const auto& [name, value] : info.Variables) {
        CheckName(name);
        CheckText(value);
    }
    for (const std::string& name : info.RemovedVariables) {
        CheckName(name);
    }
}

std::optional<Process::Clock::time_point> Process::Deadline(std::optional<Clock::duration> limit) {
    const auto now = Clock::now();
    if (!limit || *limit >= Clock::time_point::max() - now) {
        return std::nullopt;
    }
    return now + std::max(*limit, Clock::duration::zero());
}

std::optional<std::int32_t> Process::ExitCode() const {
    if (!exited_) {
        throw InvalidOperationError(executable_ + ": the process has not exited");
    }
    return exit_code_;
}

std::optional<std::int32_t> Process::Signal() const {
    if (!exited_) {
        throw InvalidOperationError(executable_ + ": the process has not exited");
    }
    return signal_;
}

void Process::ReadOutput() {
    std::array<char, 65536> buffer;
    for (const bool error_stream : {false, true}) {
        std::string& text = error_stream ? error_ : output_;
        while (const std::size_t count = ReadSome(error_stream, buffer)) {
            // Bytes beyond the limit are still read, so that the child never
            // blocks on a full pipe, but dropped.
            text.append(buffer.data(), std::min(count, capture_limit_ - text.size()));
        }
    }
}

std::int32_t Process::StartDetached(const ProcessStartInfo& info) {
    // Letting the object go hands the child to the background reaping.
    return Start(info).Pid();
}

}  // namespace aw
