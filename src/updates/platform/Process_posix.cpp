#include "updates/platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

// glibc 2.36 declares these without C linkage of their own.
extern "C" {
#include <sys/pidfd.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <string_view>

#include "updates/base/Errors.h"
#include "updates/platform/ChildReaper.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/UniqueFd.h"
#include "updates/platform/WakeEvent.h"

extern char** environ;

namespace aw {

struct Process::State {
    // Open until the child is reaped.
    UniqueFd pidfd;
    bool own_group = false;
    // The read ends of the capture pipes while they are open.
    UniqueFd output_pipe;
    UniqueFd error_pipe;

    ~State() {
        if (pidfd) {
            ChildReaper::Adopt(pidfd.Release());
        }
    }
};

namespace {

// "NAME=value" entries: this process's environment without the removed and
// the replaced variables, then the set ones.
std::vector<std::string> ChildEnvironment(const ProcessStartInfo& info) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const std::string name(text.substr(0, text.find('=')));
        if (info.Variables.contains(name) ||
            std::find(info.RemovedVariables.begin(), info.RemovedVariables.end(), name) !=
                info.RemovedVariables.end()) {
            continue;
        }
        entries.emplace_back(text);
    }
    for (const auto& [name, value] : info.Variables) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// The null-terminated pointer array that exec takes, over `texts`.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

void ThrowIfFailed(int result, std::string_view what) {
    if (result != 0) {
        ThrowErrno(result, what);
    }
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Pipe MakePipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        ThrowErrno(errno, "pipe");
    }
    return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// What the child does between its creation and the exec: its folder, its
// standard streams, and closing every other descriptor, whether or not whoever
// opened it asked for close-on-exec.
class FileActions {
public:
    FileActions() { ThrowIfFailed(::posix_spawn_file_actions_init(&actions_), "posix_spawn"); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    void ChangeFolder(const std::string& folder) {
        ThrowIfFailed(::posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str()),
                      "posix_spawn");
    }
    void Redirect(int from, int to) {
        ThrowIfFailed(::posix_spawn_file_actions_adddup2(&actions_, from, to), "posix_spawn");
    }
    void CloseTheRest() {
        ThrowIfFailed(::posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1),
                      "posix_spawn");
    }
    const posix_spawn_file_actions_t* Get() const noexcept { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// The child's signal state and process group. Signals this process blocks or
// ignores (a launcher may ignore SIGPIPE) are back to normal in the child.
class SpawnAttributes {
public:
    explicit SpawnAttributes(bool new_group) {
        ThrowIfFailed(::posix_spawnattr_init(&attributes_), "posix_spawn");
        sigset_t none;
        sigset_t all;
        ::sigemptyset(&none);
        ::sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        ::posix_spawnattr_setsigdefault(&attributes_, &all);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (new_group) {
            flags |= POSIX_SPAWN_SETPGROUP;
            ::posix_spawnattr_setpgroup(&attributes_, 0);
        }
        ::posix_spawnattr_setflags(&attributes_, flags);
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* Get() const noexcept { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// A pidfd for the child just spawned. Until it is reaped the child's pid
// cannot pass to another process, so opening by pid is safe here.
UniqueFd OpenPidfd(pid_t pid, const std::string& executable) {
    UniqueFd pidfd(::pidfd_open(pid, 0));
    if (!pidfd) {
        const int error = errno;
        // Without a pidfd the child could be neither waited for nor reaped
        // later: end it now rather than leave it behind.
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ThrowErrno(error, executable);
    }
    return pidfd;
}

// The poll() timeout until `deadline`: -1 for none, rounded up so that the
// wait never wakes just before it.
int PollTimeout(const std::optional<Process::Clock::time_point>& deadline) {
    if (!deadline) {
        return -1;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*deadline - Process::Clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

}  // namespace

Process Process::Start(const ProcessStartInfo& info) {
    Check(info);
    // The full path, because the child resolves a relative one only after it
    // has moved to its working folder.
    std::string executable = FileSystem::FullPath(info.Executable);
    std::vector<std::string> arguments{executable};
    arguments.insert(arguments.end(), info.Arguments.begin(), info.Arguments.end());
    std::vector<std::string> environment = ChildEnvironment(info);

    FileActions actions;
    if (!info.WorkingFolder.empty()) {
        actions.ChangeFolder(info.WorkingFolder);
    }
    Pipe output;
    Pipe error;
    if (info.CaptureOutput) {
        output = MakePipe();
        error = MakePipe();
        actions.Redirect(output.write.Get(), STDOUT_FILENO);
        actions.Redirect(error.write.Get(), STDERR_FILENO);
    }
    actions.CloseTheRest();
    const SpawnAttributes attributes(info.NewProcessGroup);
    // Made first, so that nothing can fail between the start and the handover.
    auto state = std::make_unique<State>();

    pid_t pid = -1;
    const int result = ::posix_spawn(&pid, executable.c_str(), actions.Get(), attributes.Get(),
                                     Pointers(arguments).data(), Pointers(environment).data());
    if (result != 0) {
        const bool folder_missing =
            !info.WorkingFolder.empty() && !FileSystem::DirectoryExists(info.WorkingFolder);
        ThrowErrno(result, folder_missing ? info.WorkingFolder : executable);
    }
    state->pidfd = OpenPidfd(pid, executable);
    state->own_group = info.NewProcessGroup;
    if (info.CaptureOutput) {
        // Non-blocking, so that one quiet stream never stalls reading the other.
        ::fcntl(output.read.Get(), F_SETFL, O_NONBLOCK);
        ::fcntl(error.read.Get(), F_SETFL, O_NONBLOCK);
        state->output_pipe = std::move(output.read);
        state->error_pipe = std::move(error.read);
    }
    Process process(std::move(executable), pid, std::move(state));
    process.capture_limit_ = info.CaptureLimit;
    return process;
}

Process::Process(std::string executable, std::int32_t pid, std::unique_ptr<State> state) noexcept
    : executable_(std::move(executable)), pid_(pid), state_(std::move(state)) {}

Process::Process(Process&& other) noexcept = default;

Process& Process::operator=(Process&& other) noexcept = default;

Process::~Process() = default;

bool Process::WaitForExit(const std::stop_token& cancel, std::optional<Clock::duration> limit) {
    if (exited_) {
        return true;
    }
    const auto deadline = Deadline(limit);
    WakeEvent stopped;
    const std::stop_callback on_stop(cancel, [&stopped] { stopped.Signal(); });
    for (;;) {
        std::array<pollfd, 4> watched{{{state_->pidfd.Get(), POLLIN, 0},
                                       {stopped.Fd(), POLLIN, 0},
                                       {state_->output_pipe.Get(), POLLIN, 0},
                                       {state_->error_pipe.Get(), POLLIN, 0}}};
        if (::poll(watched.data(), watched.size(), PollTimeout(deadline)) < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno(errno, executable_);
        }
        // The exit wins over a stop or the limit that arrives at the same time.
        if (watched[0].revents != 0) {
            Reap();
            return true;
        }
        ReadOutput();
        if (watched[1].revents != 0 || (deadline && Clock::now() >= *deadline)) {
            return false;
        }
    }
}

std::size_t Process::ReadSome(bool error_stream, std::span<char> buffer) {
    UniqueFd& pipe = error_stream ? state_->error_pipe : state_->output_pipe;
    while (pipe) {
        const ssize_t count = ::read(pipe.Get(), buffer.data(), buffer.size());
        if (count > 0) {
            return static_cast<std::size_t>(count);
        }
        if (count == 0) {
            pipe.Reset();
        } else if (errno == EAGAIN) {
            return 0;
        } else if (errno != EINTR) {
            ThrowErrno(errno, "pipe");
        }
    }
    return 0;
}

// Everything the child wrote before it ended is in the pipes by now; a
// descendant that still holds them is not waited for.
void Process::Reap() {
    ReadOutput();
    state_->output_pipe.Reset();
    state_->error_pipe.Reset();
    siginfo_t info{};
    while (::waitid(P_PIDFD, static_cast<id_t>(state_->pidfd.Get()), &info, WEXITED) != 0) {
        if (errno != EINTR) {
            ThrowErrno(errno, executable_);
        }
    }
    state_->pidfd.Reset();
    exited_ = true;
    if (info.si_code == CLD_EXITED) {
        exit_code_ = info.si_status;
    } else if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) {
        signal_ = info.si_status;
    }
}

std::string Process::SignalName(std::int32_t signal) {
    const char* abbreviation = ::sigabbrev_np(signal);
    return abbreviation != nullptr ? "SIG" + std::string(abbreviation) : std::string();
}

void Process::KillTree() {
    int result = 0;
    if (state_->own_group) {
        // The group outlives its leader while any member is left.
        result = ::kill(-pid_, SIGKILL);
    } else if (!exited_) {
        result = ::pidfd_send_signal(state_->pidfd.Get(), SIGKILL, nullptr, 0);
    }
    if (result != 0 && errno != ESRCH) {
        ThrowErrno(errno, executable_);
    }
}

}  // namespace aw
