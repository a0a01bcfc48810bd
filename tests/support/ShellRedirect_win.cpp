/*
 * Rebuilds a program start as a single cmd.exe command line that ends in a redirection. Each word
 * passes through Plain first, because the words are joined by bare spaces without quoting.
 */
#include <windows.h>

#include <stdexcept>

#include "support/ShellRedirect.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/WideText.h"

namespace aw::test::ShellRedirect {

namespace {

const std::string& Plain(const std::string& word) {
    // An empty word would vanish from the joined line, so it is refused too.
    if (word.empty() || word.find_first_of(" \t\"") != std::string::npos) {
        throw std::invalid_argument("cmd.exe would split or unquote [" + word + "]");
    }
    return word;
}

std::string CommandShell() {
    wchar_t folder[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    return FileSystem::Join(WideText::Narrow(std::wstring_view(folder, length)), "cmd.exe");
}

}  // namespace

ProcessStartInfo StartInfo(ProcessStartInfo program, const std::string& output) {
    // One argument after "/s /c": cmd.exe takes it as the command line whole.
    std::string command = Plain(FileSystem::FullPath(program.Executable));
    for (const std::string& argument : program.Arguments) {
        command += " " + Plain(argument);
    }
    // The space before ">" matters: cmd.exe would read an argument "2" directly before it as a
    // handle number.
    command += " >" + Plain(output);
    program.Executable = CommandShell();
    program.Arguments = {"/s", "/c", command};
    return program;
}

}  // namespace aw::test::ShellRedirect
