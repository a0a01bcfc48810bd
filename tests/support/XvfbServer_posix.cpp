#include "support/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

extern char** environ;

namespace aw::test {

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
// The descriptor on which Xvfb writes its display number once it is ready.
constexpr int kDisplayFd = 3;
constexpr int kStartLimitMs = 30000;

// Reads the line that Xvfb writes when ready.
std::string ReadDisplayNumber(int fd) {
    std::string number;
    pollfd wait{fd, POLLIN, 0};
    char byte = 0;
    while (::poll(&wait, 1, kStartLimitMs) > 0 && ::read(fd, &byte, 1) == 1) {
        if (byte == '\n') {
            return number;
        }
        number += byte;
    }
    throw std::runtime_error("Xvfb did not start");
}

}  // namespace

XvfbServer::XvfbServer(int width, int height) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    // Above the child's standard descriptors, so that dup2 onto 3 always
    // makes a new descriptor without close-on-exec.
    const int write_end = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    ::close(ends[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args = {kXvfb,       "-displayfd", std::to_string(kDisplayFd),
                                     "-screen",   "0",          screen,
                                     "-nolisten", "tcp",        "-noreset"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, write_end, kDisplayFd);
    // The server's notices would only crowd the tests' output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed = ::posix_spawn(&pid_, kXvfb, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(write_end);
    if (failed != 0) {
        ::close(ends[0]);
        throw std::runtime_error(std::string("cannot start ") + kXvfb);
    }
    try {
        display_ = ":" + ReadDisplayNumber(ends[0]);
    } catch (...) {
        ::close(ends[0]);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        throw;
    }
    ::close(ends[0]);
}

XvfbServer::~XvfbServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

}  // namespace aw::test
