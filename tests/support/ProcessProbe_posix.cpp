#include <signal.h>
#include <unistd.h>

#include "support/ProcessProbe.h"
#include "updates/base/Bytes.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

namespace aw::test {

std::optional<char> ProcessState(std::int32_t pid) {
    Bytes stat;
    try {
        stat = FileSystem::ReadAllBytes("/proc/" + std::to_string(pid) + "/stat");
    } catch (const IoError&) {
        // Missing, or reaped between the open and the read ("No such process").
        return std::nullopt;
    }
    // "pid (name) S ...": the name may hold anything, so look after its last ')'.
    const std::string_view text = AsText(stat);
    const std::size_t close = text.rfind(')');
    if (close == std::string_view::npos || close + 2 >= text.size()) {
        return std::nullopt;
    }
    return text[close + 2];
}

bool Ended(std::int32_t pid) {
    const std::optional<char> state = ProcessState(pid);
    return !state || *state == 'Z' || *state == 'X';
}

void Kill(std::int32_t pid) {
    ::kill(pid, SIGKILL);
}

std::string OwnExecutable() {
    char path[4096] = {};
    if (::readlink("/proc/self/exe", path, sizeof path - 1) <= 0) {
        ThrowErrno(errno, "/proc/self/exe");
    }
    return path;
}

}  // namespace aw::test
