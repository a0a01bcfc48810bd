/*
 * Forks, becomes nobody in the child, runs the work there and sends one text back through a pipe,
 * which the parent reads to its end before it reaps the child.
 */
#include "support/NobodyChild.h"

#include <sys/wait.h>
#include <unistd.h>

#include <exception>

#include "support/FileSystemUser.h"

namespace aw::test {

std::string InNobodyChild(const std::function<void()>& work) {
    int ends[2];
    if (::pipe(ends) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        std::string said = "done";
        // The group changes first: once the user is nobody, the process has no right left to
        // change its group.
        if (::setgid(FileSystemUser::kNoGroup) != 0 || ::setuid(FileSystemUser::kNobody) != 0) {
            said = "cannot become nobody";
        } else {
            try {
                work();
            } catch (const std::exception& error) {
                said = error.what();
            }
        }
        const ssize_t written = ::write(ends[1], said.data(), said.size());
        ::_exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    ::close(ends[1]);
    std::string said;
    char buffer[4096];
    // The read gives 0 only when no write end is open, hence the parent's close of its own above.
    for (ssize_t count; (count = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return said;
}

}  // namespace aw::test
