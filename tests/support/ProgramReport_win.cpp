#include <windows.h>

#include <shellapi.h>

#include <cwchar>

#include "support/ProgramReport.h"
#include "updates/platform/WideText.h"

namespace aw::test {

namespace {

using WideText::Narrow;

// The arguments as the C runtime's parser reads the command line, in UTF-8
// (argv holds them in the system's code page).
std::vector<std::string> CommandLineArguments() {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> texts;
    for (int index = 1; index < count; ++index) {
        texts.push_back(Narrow(arguments[index]));
    }
    ::LocalFree(arguments);
    return texts;
}

std::string CurrentFolder() {
    std::wstring folder(::GetCurrentDirectoryW(0, nullptr), L'\0');
    folder.resize(::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return Narrow(folder);
}

}  // namespace

// Windows has no process groups and no descriptors: those stay 0 and empty.
ProgramReport ProgramReport::Own(int, char**) {
    ProgramReport own;
    own.Pid = static_cast<std::int32_t>(::GetCurrentProcessId());
    own.WorkingFolder = CurrentFolder();
    own.Arguments = CommandLineArguments();
    wchar_t* strings = ::GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        // Names such as "=C:" begin with the '=' that ends others.
        const std::wstring_view text = entry;
        const std::size_t equals = std::min(text.find(L'=', 1), text.size());
        own.Environment.emplace_back(Narrow(text.substr(0, equals)),
                                     Narrow(text.substr(std::min(equals + 1, text.size()))));
    }
    ::FreeEnvironmentStringsW(strings);
    return own;
}

}  // namespace aw::test
