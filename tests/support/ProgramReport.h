#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace aw::test {

// What a test program (tests/programs) found about itself when it ran: the
// file it writes for its test to read. Failures throw std::runtime_error or
// the error kinds of the files.
struct ProgramReport {
    std::int32_t Pid = 0;
    std::int32_t ProcessGroup = 0;
    std::string WorkingFolder;
    std::vector<std::string> Arguments;  // after the program's own name
    // "NAME", "value" in the order of the program's environment; a duplicated
    // name shows twice.
    std::vector<std::pair<std::string, std::string>> Environment;
    std::vector<int> OpenDescriptors;
    // Whatever else the program tells, by name.
    std::map<std::string, std::string> Extra;

    // The values of the variable `name` in Environment.
    std::vector<std::string> Values(std::string_view name) const;
    // The only value of `name`; none when it is not set (two values fail).
    std::optional<std::string> Value(std::string_view name) const;

    // Writes the running program's report to `path` whole: a reader sees no
    // file or all of it.
    static void Write(const std::string& path, int argc, char** argv,
                      const std::map<std::string, std::string>& extra = {});
    static ProgramReport Read(const std::string& path);
    // Read() once the file is there; fails when it does not come within 30 s.
    static ProgramReport WaitFor(const std::string& path);

private:
    // The running program's own values, as its platform tells them (Extra
    // stays empty).
    static ProgramReport Own(int argc, char** argv);
};

}  // namespace aw::test
