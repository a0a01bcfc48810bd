#include "updates/platform/Process.h"

#include <windows.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/UniqueHandle.h"
#include "updates/platform/WideText.h"
#include "updates/platform/WindowsError.h"

namespace aw {

namespace {

using WideText::Wide;
using WindowsError::ThrowLast;

// One argument as the C runtime's command-line parser reads it back.
void AppendArgument(std::wstring& line, const std::wstring& argument) {
    if (!line.empty()) {
        line += L' ';
    }
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t character : argument) {
        if (character == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes double only before a quotation mark, which gets one more.
        line.append(character == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        line += character;
        backslashes = 0;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

bool SameName(std::wstring_view left, std::wstring_view right) {
    return ::CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                                  static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

std::wstring_view NameOf(std::wstring_view entry) {
    // Entries such as "=C:=C:\games" keep their leading '=' in the name.
    return entry.substr(0, entry.find(L'=', 1));
}

// The child's environment block: this process's variables, names compared
// ignoring case as Windows does, without the removed and replaced ones, plus
// the set ones, sorted by name as CreateProcessW expects.
std::wstring EnvironmentBlock(const ProcessStartInfo& info) {
    std::vector<std::wstring> entries;
    const LPWCH strings = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring_view name = NameOf(entry);
        const auto matches = [name](const auto& other) { return SameName(name, Wide(other)); };
        const bool replaced =
            std::any_of(info.Variables.begin(), info.Variables.end(),
                        [&](const auto& variable) { return matches(variable.first); }) ||
            std::any_of(info.RemovedVariables.begin(), info.RemovedVariables.end(), matches);
        if (!replaced) {
            entries.emplace_back(entry);
        }
    }
    ::FreeEnvironmentStringsW(strings);
    for (const auto& [name, value] : info.Variables) {
        entries.push_back(Wide(name) + L"=" + Wide(value));
    }
    std::sort(entries.begin(), entries.end(), [](const auto& left, const auto& right) {
        return ::CompareStringOrdinal(left.data(), static_cast<int>(NameOf(left).size()),
                                      right.data(), static_cast<int>(NameOf(right).size()),
                                      TRUE) == CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

struct Pipe {
    UniqueHandle read;
    UniqueHandle write;  // inheritable: it becomes the child's stream
};

Pipe MakePipe() {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, &inheritable, 0)) {
        ThrowLast("CreatePipe");
    }
    Pipe pipe{UniqueHandle(read), UniqueHandle(write)};
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

// The attribute that limits what the child inherits to `handles`, so that it
// gets the capture pipes and nothing else this process holds.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buffer_.resize(size);
        list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
        if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size) ||
            !::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                         handles_.data(), handles_.size() * sizeof(HANDLE), nullptr,
                                         nullptr)) {
            ThrowLast("UpdateProcThreadAttribute");
        }
    }
    ~InheritedHandles() { ::DeleteProcThreadAttributeList(list_); }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST Get() const noexcept { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<std::byte> buffer_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

// Windows keeps no ended child around: closing the handles is all a release
// needs.
struct Process::State {
    UniqueHandle process;
    UniqueHandle job;  // the tree that KillTree ends, with NewProcessGroup
    UniqueHandle output_pipe;
    UniqueHandle error_pipe;
};

namespace {

// The slice to wait before looking again: until `deadline`, and no longer
// than `slice`.
DWORD WaitSlice(const std::optional<Process::Clock::time_point>& deadline, DWORD slice) {
    if (!deadline) {
        return slice;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*deadline - Process::Clock::now());
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, slice));
}

// The job that holds a child's tree for KillTree; null, with the system's
// error as the last error, when the system refuses one. A process of the
// tree may still ask to leave it (CREATE_BREAKAWAY_FROM_JOB): crash reporters
// and embedded browsers do, and a job that refuses makes their start fail.
// What leaves on purpose is no longer the tree's: KillTree leaves it alone.
UniqueHandle TreeJob() {
    UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    if (job && !::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits,
                                          sizeof limits)) {
        const DWORD failure = ::GetLastError();
        job.Reset();
        ::SetLastError(failure);
    }
    return job;
}

}  // namespace

Process Process::Start(const ProcessStartInfo& info) {
    Check(info);
    std::string executable = FileSystem::FullPath(info.Executable);
    const std::wstring application = Wide(executable);
    std::wstring command_line;
    AppendArgument(command_line, application);
    for (const std::string& argument : info.Arguments) {
        AppendArgument(command_line, Wide(argument));
    }
    std::wstring environment = EnvironmentBlock(info);
    const std::wstring folder =
        info.WorkingFolder.empty() ? L"" : Wide(FileSystem::FullPath(info.WorkingFolder));

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | CREATE_SUSPENDED;
    if (info.NewProcessGroup) {
        flags |= CREATE_NEW_PROCESS_GROUP;
    }
    Pipe output;
    Pipe error;
    std::optional<InheritedHandles> inherited;
    if (info.CaptureOutput) {
        output = MakePipe();
        error = MakePipe();
        inherited.emplace(std::vector<HANDLE>{output.write.Get(), error.write.Get()});
        startup.lpAttributeList = inherited->Get();
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdOutput = output.write.Get();
        startup.StartupInfo.hStdError = error.write.Get();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr,
                          info.CaptureOutput ? TRUE : FALSE, flags, environment.data(),
                          folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo,
                          &started)) {
        const bool folder_missing =
            !info.WorkingFolder.empty() && !FileSystem::DirectoryExists(info.WorkingFolder);
        ThrowLast(folder_missing ? info.WorkingFolder : executable);
    }
    auto state = std::make_unique<State>();
    state->process.Reset(started.hProcess);
    const UniqueHandle thread(started.hThread);
    if (info.NewProcessGroup) {
        // In the job before it runs, so that everything it starts is in it too.
        state->job = TreeJob();
        if (!state->job || !::AssignProcessToJobObject(state->job.Get(), started.hProcess)) {
            const DWORD failure = ::GetLastError();
            ::TerminateProcess(started.hProcess, 1);
            ::SetLastError(failure);
            ThrowLast(executable);
        }
    }
    ::ResumeThread(thread.Get());
    state->output_pipe = std::move(output.read);
    state->error_pipe = std::move(error.read);
    Process process(std::move(executable), static_cast<std::int32_t>(started.dwProcessId),
                    std::move(state));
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
    const UniqueHandle stopped(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stopped) {
        ThrowLast("CreateEventW");
    }
    const std::stop_callback on_stop(cancel, [&stopped] { ::SetEvent(stopped.Get()); });
    const HANDLE waited[] = {state_->process.Get(), stopped.Get()};
    const DWORD slice = state_->output_pipe ? 10 : INFINITE;
    for (;;) {
        const DWORD result = ::WaitForMultipleObjects(2, waited, FALSE, WaitSlice(deadline, slice));
        if (result == WAIT_FAILED) {
            ThrowLast(executable_);
        }
        if (result == WAIT_OBJECT_0) {
            Reap();
            return true;
        }
        ReadOutput();
        if (result == WAIT_OBJECT_0 + 1 || (deadline && Clock::now() >= *deadline)) {
            return false;
        }
    }
}

// Anonymous pipes cannot be waited on, so the wait reads between short slices
// and only what a look at the pipe shows is there.
std::size_t Process::ReadSome(bool error_stream, std::span<char> buffer) {
    const UniqueHandle& pipe = error_stream ? state_->error_pipe : state_->output_pipe;
    DWORD available = 0;
    DWORD count = 0;
    if (!pipe || !::PeekNamedPipe(pipe.Get(), nullptr, 0, nullptr, &available, nullptr) ||
        available == 0 ||
        !::ReadFile(pipe.Get(), buffer.data(),
                    std::min(available, static_cast<DWORD>(buffer.size())), &count, nullptr)) {
        return 0;
    }
    return count;
}

void Process::Reap() {
    ReadOutput();
    state_->output_pipe.Reset();
    state_->error_pipe.Reset();
    DWORD code = 0;
    if (!::GetExitCodeProcess(state_->process.Get(), &code)) {
        ThrowLast(executable_);
    }
    exited_ = true;
    exit_code_ = static_cast<std::int32_t>(code);
}

std::string Process::SignalName(std::int32_t) {
    return {};
}

void Process::KillTree() {
    const bool ended = ::WaitForSingleObject(state_->process.Get(), 0) == WAIT_OBJECT_0;
    const BOOL killed = state_->job ? ::TerminateJobObject(state_->job.Get(), 1)
                        : ended     ? TRUE
                                    : ::TerminateProcess(state_->process.Get(), 1);
    if (!killed) {
        ThrowLast(executable_);
    }
}

}  // namespace aw
