// The launcher executable's entry.
#include <exception>
#include <string>

#include "app/CommandLine.h"
#include "app/Program.h"
#include "app/StandardOutput.h"
#include "updates/base/LineEnd.h"

int main(int argc, char** argv) {
    try {
        return aw::Program::Main(aw::CommandLine::Arguments(argc, argv));
    } catch (const std::exception& error) {
        // Only a fault of the launcher itself gets here: every failure of an
        // update, a disk or the network has its own line and exit code.
        aw::StandardOutput::WriteError(std::string("internal error: ") + error.what() +
                                       std::string(aw::LineEnd()));
        return 1;
    }
}
