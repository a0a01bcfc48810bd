/*
 * Carries a program's account of itself to its test as one flat text of NUL-ended records. Write
 * takes the values from Own, frames each with Append and moves the finished text into place; Read
 * cuts the records apart again into the same struct. WaitFor polls for the path and then reads at
 * once, which works because the move makes the file appear with its content complete.
 */
#include "support/ProgramReport.h"

#include <charconv>
#include <stdexcept>

#include "support/ProcessProbe.h"
#include "updates/base/Bytes.h"
#include "updates/platform/FileSystem.h"

namespace aw::test {

namespace {

// Each record is "key=value" and a NUL, which no argument or variable holds.
void Append(std::string& text, std::string_view key, std::string_view value) {
    text.append(key);
    text += '=';
    text.append(value);
    text += '\0';
}

// Text that does not start with a number gives 0, since from_chars then leaves the value as it
// was.
int Number(std::string_view text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

std::vector<std::string> ProgramReport::Values(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [variable, value] : Environment) {
        if (variable == name) {
            values.push_back(value);
        }
    }
    return values;
}

std::optional<std::string> ProgramReport::Value(std::string_view name) const {
    const std::vector<std::string> values = Values(name);
    if (values.size() > 1) {
        throw std::runtime_error(std::string(name) + " is set more than once");
    }
    return values.empty() ? std::nullopt : std::optional(values.front());
}

void ProgramReport::Write(const std::string& path, int argc, char** argv,
                          const std::map<std::string, std::string>& extra) {
    const ProgramReport own = Own(argc, argv);
    std::string text;
    Append(text, "pid", std::to_string(own.Pid));
    Append(text, "pgid", std::to_string(own.ProcessGroup));
    Append(text, "cwd", own.WorkingFolder);
    for (const std::string& argument : own.Arguments) {
        Append(text, "arg", argument);
    }
    for (const auto& [name, value] : own.Environment) {
        Append(text, "env", name + "=" + value);
    }
    for (const int descriptor : own.OpenDescriptors) {
        Append(text, "fd", std::to_string(descriptor));
    }
    for (const auto& [key, value] : extra) {
        Append(text, "extra", key + "=" + value);
    }
    // Written beside the target and then moved over it, so a report from an earlier run is
    // replaced in one step.
    FileSystem::WriteAllBytes(path + ".new", AsBytes(text));
    FileSystem::Move(path + ".new", path, true);
}

ProgramReport ProgramReport::Read(const std::string& path) {
    const Bytes bytes = FileSystem::ReadAllBytes(path);
    std::string_view text = AsText(bytes);
    ProgramReport report;
    while (!text.empty()) {
        const std::string_view record = text.substr(0, text.find('\0'));
        // The last record may lack its NUL; the minimum keeps the cut within the text.
        text.remove_prefix(std::min(record.size() + 1, text.size()));
        const std::string_view key = record.substr(0, record.find('='));
        // Only the first '=' divides: "env=A=b=c" gives the key "env" and the value "A=b=c", then
        // the name "A" and the named value "b=c". Without any '=' the whole is the key and the
        // value is empty.
        const std::string_view value = record.substr(std::min(key.size() + 1, record.size()));
        const std::string_view name = value.substr(0, value.find('='));
        const std::string_view named = value.substr(std::min(name.size() + 1, value.size()));
        // A record with an unknown key is passed over.
        if (key == "pid") {
            report.Pid = Number(value);
        } else if (key == "pgid") {
            report.ProcessGroup = Number(value);
        } else if (key == "cwd") {
            report.WorkingFolder = value;
        } else if (key == "arg") {
            report.Arguments.emplace_back(value);
        } else if (key == "env") {
            report.Environment.emplace_back(name, named);
        } else if (key == "fd") {
            report.OpenDescriptors.push_back(Number(value));
        } else if (key == "extra") {
            report.Extra.emplace(name, named);
        }
    }
    return report;
}

ProgramReport ProgramReport::WaitFor(const std::string& path) {
    if (!WaitUntil([&] { return FileSystem::FileExists(path); })) {
        throw std::runtime_error(path + " did not appear");
    }
    return Read(path);
}

}  // namespace aw::test
