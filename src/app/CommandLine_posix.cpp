#include "app/CommandLine.h"

namespace aw::CommandLine {

// The bytes as the system gives them: UTF-8 is the convention, and text that
// breaks it is refused where it is used.
std::vector<std::string> Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace aw::CommandLine
