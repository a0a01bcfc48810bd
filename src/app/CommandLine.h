#pragma once

#include <string>
#include <vector>

// The arguments this process was started with.
namespace aw::CommandLine {

// The arguments after the program's name, as UTF-8, given main's `argc` and
// `argv`. On Windows they come from the system's own UTF-16 command line,
// split as the C runtime splits it, and `argv` is not used: it holds the
// arguments in the ANSI code page, where every character outside that code
// page has become another one or a '?'. An argument there that is not valid
// UTF-16 stays invalid (Unicode::FromUtf16), so that whatever reads it
// refuses it. Throws nothing but std::bad_alloc.
std::vector<std::string> Arguments(int argc, char** argv);

}  // namespace aw::CommandLine
