#include "support/ShellRedirect.h"

namespace aw::test::ShellRedirect {

ProcessStartInfo StartInfo(ProcessStartInfo program, const std::string& output) {
    // The values travel as the shell's own arguments, never inside its script.
    std::vector<std::string> arguments = {"-c", "o=$1; shift; \"$0\" \"$@\" >\"$o\"",
                                          program.Executable, output};
    arguments.insert(arguments.end(), program.Arguments.begin(), program.Arguments.end());
    program.Executable = "/bin/sh";
    program.Arguments = std::move(arguments);
    return program;
}

}  // namespace aw::test::ShellRedirect
