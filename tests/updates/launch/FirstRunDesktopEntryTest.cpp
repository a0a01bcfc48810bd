/*
 * Checks the text FirstRun::DesktopEntry writes by reading it back with a small parser of its own.
 * Keys splits the entry into lines, UnescapeString undoes the escapes of a string value, and
 * ExecArguments then splits a command line by the quoting rules of Exec. The order matters, since
 * an Exec value is escaped in both ways and the string layer is the outer one; Path and Icon need
 * the first step alone. One test compares the whole text, one sends awkward paths through the
 * round trip, and one expects control characters and broken UTF-8 to be refused.
 */
#include <gtest/gtest.h>

#include <map>

#include "support/ExpectThrows.h"
#include "updates/base/Errors.h"
#include "updates/launch/FirstRun.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using test::ExpectThrows;

// The keys and values of a desktop entry's lines after its group header.
std::map<std::string, std::string> Keys(std::string_view entry) {
    std::map<std::string, std::string> keys;
    while (!entry.empty()) {
        const std::size_t end = entry.find('\n');
        const std::string_view line = entry.substr(0, end);
        const std::size_t equals = line.find('=');
        // A line without '=', such as the group header, is passed over. The first '=' splits the
        // line, so a value may hold more of them; if a key is repeated, its last value wins.
        if (equals != std::string_view::npos) {
            keys[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
        }
        // Drops the line with its newline. A last line without a newline empties the view, which
        // ends the loop.
        entry.remove_prefix(end == std::string_view::npos ? entry.size() : end + 1);
    }
    return keys;
}

// A value of type string as a reader sees it: \s, \n, \t, \r and \\ undone.
std::string UnescapeString(std::string_view value) {
    static const std::map<char, char> kEscapes = {
        {'s', ' '}, {'n', '\n'}, {'t', '\t'}, {'r', '\r'}, {'\\', '\\'}};
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            text += value[i];
        } else if (i + 1 < value.size() && kEscapes.contains(value[i + 1])) {
            // Takes both characters at once, so an escaped backslash followed by an 's' yields a
            // backslash and an 's', not a blank.
            text += kEscapes.at(value[++i]);
        } else {
            ADD_FAILURE() << "an unknown escape in " << value;
        }
    }
    return text;
}

// The arguments of an Exec value after the string unescape, by the Exec
// key's own rules: "%%" is a literal '%' and any other '%' a field code; an
// argument in double quotes may hold anything but '"', '`', '$' and '\',
// which a backslash escapes there; outside quotes no reserved character may
// stand.
std::vector<std::string> ExecArguments(std::string_view exec) {
    std::vector<std::string> arguments;
    // Empty means that no argument has begun, which differs from an argument that is an empty
    // string: a pair of quotes with nothing between them still yields one argument.
    std::optional<std::string> current;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        // Tested before the quotes because the rule for '%' holds inside and outside them: "100%%"
        // reads as "100%", in quotes or not.
        if (c == '%') {
            EXPECT_TRUE(i + 1 < exec.size() && exec[i + 1] == '%') << "a field code in " << exec;
            current = current.value_or("") + '%';
            ++i;
        } else if (quoted && c == '\\') {
            const bool escapable =
                i + 1 < exec.size() &&
                std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos;
            EXPECT_TRUE(escapable) << "a lone backslash in quotes in " << exec;
            *current += exec[++i];
        } else if (c == '"') {
            // A quote adds nothing to the text but does begin an argument. From here to the
            // closing quote current holds a value, since only a blank outside quotes resets it;
            // the quoted branches depend on that when they append.
            quoted = !quoted;
            current = current.value_or("");
        } else if (quoted) {
            EXPECT_TRUE(c != '`' && c != '$') << "an unescaped " << c << " in quotes in " << exec;
            *current += c;
        } else if (c == ' ') {
            // Several blanks in a row, or a leading one, add no empty arguments, because nothing
            // has begun between them.
            if (current) {
                arguments.push_back(*current);
            }
            current.reset();
        } else {
            EXPECT_EQ(std::string_view("\t\n'\\><~|&;$*?#()`").find(c), std::string_view::npos)
                << "a reserved character outside quotes in " << exec;
            current = current.value_or("") + c;
        }
    }
    EXPECT_FALSE(quoted) << "an open quote in " << exec;
    if (current) {
        arguments.push_back(*current);
    }
    return arguments;
}

// The command is quoted even though this path has no character that needs it, and Path is the
// folder of the executable, taken from the first argument.
TEST(FirstRunDesktopEntryTest, TextIsTheEntryWithOneQuotedArgument) {
    EXPECT_EQ(FirstRun::DesktopEntry("/home/p/.local/share/ashfenwarden/ashfenwarden-launcher",
                                     "/home/p/.local/share/icons/ashfenwarden.png"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Ashfen Warden\n"
              "Comment=Keeps the Ashfen Warden client up to date and starts it\n"
              "Exec=\"/home/p/.local/share/ashfenwarden/ashfenwarden-launcher\"\n"
              "Path=/home/p/.local/share/ashfenwarden\n"
              "Icon=/home/p/.local/share/icons/ashfenwarden.png\n"
              "Terminal=false\n"
              "Categories=Game;\n");
}

// For "back\slash" the reader has to find four backslashes in Exec: the string unescape leaves
// two, and the quoting rule leaves one. Path and Icon go through the first step alone, so two are
// enough there.
TEST(FirstRunDesktopEntryTest, ReaderGetsHostilePathsBackWhole) {
    const std::string folders[] = {
        "/home/p/Ashfen Warden", "/home/p/say \"hi\"",
        "/home/p/$HOME",         "/home/p/`id`",
        "/home/p/back\\slash",   "/home/p/100%",
        "/home/p/%f %%u",        "/home/p/\xc3\xa4 \xe2\x9c\x93",
        "/home/p/a\\\"$`%\\\\",  "/home/p/it's;&|<>*?#()",
        "/home/p/ends with\\",
    };
    for (const std::string& folder : folders) {
        // A desktop entry is Linux's; where '\\' separates folders too
        // (Windows) a name cannot hold one.
        if (FileSystem::Separator() == '\\' && folder.find('\\') != std::string::npos) {
            continue;
        }
        const std::string exe = folder + "/ashfenwarden-launcher";
        const std::string icon = folder + "/ashfenwarden.png";
        const auto keys = Keys(FirstRun::DesktopEntry(exe, icon));
        // One argument equal to the whole path shows that neither a blank split it nor a quote,
        // '$' or '%' was lost on the way.
        EXPECT_EQ(ExecArguments(UnescapeString(keys.at("Exec"))), std::vector<std::string>{exe});
        EXPECT_EQ(UnescapeString(keys.at("Path")), folder);
        EXPECT_EQ(UnescapeString(keys.at("Icon")), icon);
    }
}

// Either argument can be the cause of the refusal, and the message names the path at fault. The
// character written as the bytes c2 85 is a control character as well, though neither byte is
// below 0x20. The path with a NUL is built with its length, 12, as it would otherwise end after
// "nul" and be acceptable.
TEST(FirstRunDesktopEntryTest, PathsThatCannotBeWrittenIntactAreRefused) {
    const std::string fine = "/home/p/ashfenwarden-launcher";
    const std::string bad[] = {
        "/home/p/line\nfeed", "/home/p/tab\there",        "/home/p/cr\r",
        "/home/p/del\x7f",    "/home/p/next\xc2\x85line",
    };
    for (const std::string& path : bad) {
        ExpectThrows<InvalidArgumentError>([&] { FirstRun::DesktopEntry(path, fine); },
                                           path + ": a control character in a path");
        ExpectThrows<InvalidArgumentError>([&] { FirstRun::DesktopEntry(fine, path); },
                                           path + ": a control character in a path");
    }
    // A message cannot carry a NUL past itself, so only the refusal counts.
    EXPECT_THROW(FirstRun::DesktopEntry(std::string("/home/p/nul\0", 12), fine),
                 InvalidArgumentError);
    // With both paths bad the message names the first one, so the executable is checked before the
    // icon.
    ExpectThrows<InvalidArgumentError>([&] { FirstRun::DesktopEntry("/exe\n", "/icon\n"); },
                                       "/exe\n: a control character in a path");
    // The byte ff cannot stand in UTF-8, so the message shows the replacement character, ef bf bd,
    // in its place.
    ExpectThrows<InvalidArgumentError>([&] { FirstRun::DesktopEntry("/home/p/\xff", fine); },
                                       "/home/p/\xef\xbf\xbd: a path that is not valid UTF-8");
}

}  // namespace
}  // namespace aw
