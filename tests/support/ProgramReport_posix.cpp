/*
 * Gathers the report's values from the running process: system calls give its ids, /proc its
 * descriptors, and environ its variables in their order.
 */
#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "support/ProgramReport.h"

extern char** environ;

namespace aw::test {

namespace {

// The descriptors open in this process, but the one that lists them.
std::vector<int> OwnDescriptors() {
    // The pointer closes the folder on every way out, also when a throw leaves the function.
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir("/proc/self/fd"), &::closedir);
    if (!folder) {
        throw std::runtime_error("cannot list /proc/self/fd");
    }
    std::vector<int> descriptors;
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string_view name = entry->d_name;
        // Listing the folder opens a descriptor of its own, which shows up among the entries.
        if (name != "." && name != ".." && name != std::to_string(::dirfd(folder.get()))) {
            descriptors.push_back(std::stoi(std::string(name)));
        }
    }
    return descriptors;
}

}  // namespace

ProgramReport ProgramReport::Own(int argc, char** argv) {
    ProgramReport own;
    own.Pid = ::getpid();
    own.ProcessGroup = ::getpgrp();
    own.WorkingFolder = std::filesystem::current_path().string();
    own.Arguments.assign(argv + 1, argv + argc);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        // "A=b=c" splits at 1 into "A" and "b=c"; an entry without '=' becomes a name with an
        // empty value.
        const std::size_t equals = std::min(text.find('='), text.size());
        own.Environment.emplace_back(text.substr(0, equals),
                                     text.substr(std::min(equals + 1, text.size())));
    }
    own.OpenDescriptors = OwnDescriptors();
    return own;
}

}  // namespace aw::test
