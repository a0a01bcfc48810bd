#pragma once

#include <string>

#include "updates/platform/Process.h"

// Starting a program through the system's shell with its standard output
// going to a file: the way to catch what a program's own children print after
// it has ended.
namespace aw::test::ShellRedirect {

// How to start `program` (its executable, arguments, variables and folder)
// through /bin/sh, or cmd.exe on Windows, with its standard output written to
// the file `output`. On Windows neither the paths nor the arguments may hold
// a space or a quote, which cmd.exe would read its own way: those throw
// std::invalid_argument.
ProcessStartInfo StartInfo(ProcessStartInfo program, const std::string& output);

}  // namespace aw::test::ShellRedirect
