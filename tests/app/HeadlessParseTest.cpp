/*
 * Pins down the launcher's command line with tables of arguments and expected results. Parse turns
 * arguments into options or refuses them, ParseProblem words the refusal, Usage gives the help
 * text, and WatchTime reads one parsed option as seconds. The tests share no state and start no
 * launcher. The table rows use EXPECT, so a failing row doesn't hide the ones after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Headless.h"
#include "updates/base/BuildSettings.h"

namespace aw {
namespace {

struct ParseCase {
    std::vector<std::string> args;
    // No value means that Parse refuses the arguments, while an empty Options means that it
    // accepts them and none was given, as for an empty command line.
    std::optional<Headless::Options> options;
};

TEST(HeadlessParseTest, AcceptsTheTwoSetsAndNothingElse) {
    using Options = Headless::Options;
    // A plain switch is stored with an empty text. An option with a value takes the next argument
    // whatever it looks like: "--root", "--check" gives root the value "--check" and leaves check
    // unset. A repeated option keeps its last value, so root "a" and then "b" ends as "b". An
    // empty value is still a value, but an option at the end of the line with nothing after it is
    // refused.
    const ParseCase cases[] = {
        {{}, Options{}},
        {{"--headless"}, Options{{"headless", ""}}},
        {{"--check", "--no-start", "--play-anyway", "--rollback", "--repair", "--no-self-update",
          "--window", "--version", "--install"},
         Options{{"check", ""},
                 {"no-start", ""},
                 {"play-anyway", ""},
                 {"rollback", ""},
                 {"repair", ""},
                 {"no-self-update", ""},
                 {"window", ""},
                 {"version", ""},
                 {"install", ""}}},
        {{"--root", "/games/ashfen", "--url", "https://u.example/updates/", "--watch", "5",
          "--install-launcher-pack", "l.tar.zst", "--shortcuts", "s"},
         Options{{"root", "/games/ashfen"},
                 {"url", "https://u.example/updates/"},
                 {"watch", "5"},
                 {"install-launcher-pack", "l.tar.zst"},
                 {"shortcuts", "s"}}},
        {{"--root", "a", "--check", "--root", "b"}, Options{{"root", "b"}, {"check", ""}}},
        {{"--check", "--check"}, Options{{"check", ""}}},
        {{"--root", "--check"}, Options{{"root", "--check"}}},
        {{"--url", ""}, Options{{"url", ""}}},
        {{"--check", "--root"}, std::nullopt},
        {{"--root"}, std::nullopt},
        {{"--root=/games"}, std::nullopt},
        {{"--check", "-h"}, std::nullopt},
        {{"-h"}, std::nullopt},
        {{"--help"}, std::nullopt},
        {{"-check"}, std::nullopt},
        {{"--Check"}, std::nullopt},
        {{"--"}, std::nullopt},
        {{"-"}, std::nullopt},
        {{""}, std::nullopt},
        {{"check"}, std::nullopt},
        {{"--check", "stray"}, std::nullopt},
    };
    for (const auto& [args, options] : cases) {
        // The brackets keep empty arguments visible in a failure message: one empty argument shows
        // as "[]", no arguments as nothing.
        std::string shown;
        for (const auto& arg : args) {
            shown += "[" + arg + "]";
        }
        EXPECT_EQ(Headless::Parse(args), options) << shown;
    }
}

TEST(HeadlessParseTest, TheProblemNamesTheFirstArgumentNotAcceptedAndWhatIsWrong) {
    // The name before "=" picks the message: root takes a value and is told how to give it, check
    // takes none, and x is unknown. A leading dash separates "unknown option" from "not an
    // option". An empty problem goes with accepted arguments and also with a request for help in
    // first place, which Parse refuses; in "--check", "--root", "-h" the last argument is merely
    // root's value.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--check", "--root"}, "\"--root\": needs a value"},
        {{"--url"}, "\"--url\": needs a value"},
        {{"--root=/games", "--x"},
         "\"--root=/games\": give the value as the next argument, "
         "after a space"},
        {{"--check=yes"}, "\"--check=yes\": takes no value"},
        {{"--x=y"}, "\"--x=y\": unknown option"},
        {{"--check", "--Check"}, "\"--Check\": unknown option"},
        {{"-check"}, "\"-check\": unknown option"},
        {{"-"}, "\"-\": unknown option"},
        {{"--"}, "\"--\": unknown option"},
        {{"update"}, "\"update\": not an option; options start with --"},
        {{"--check", ""}, "\"\": not an option; options start with --"},
        {{"--check", "-h"}, "\"-h\": asks for help only as the first argument"},
        {{"--help"}, ""},
        {{"-h", "--x"}, ""},
        {{"--check", "--root", "-h"}, ""},
        {{}, ""},
    };
    for (const auto& [args, problem] : cases) {
        EXPECT_EQ(Headless::ParseProblem(args), problem) << problem;
    }
}

TEST(HeadlessParseTest, UsageTextIsExact) {
    // Compared character by character, so a change to the wording or the column layout of Usage
    // has to be made here too. The address comes from the build settings, which lets the test hold
    // for a build with another default. The text ends without a line break.
    const std::string expected =
        "AshfenWarden: keeps the Ashfen Warden client in <folder>/client up to date and starts "
        "it.\n"
        "Without arguments it opens its window; with any of these it works in the console.\n"
        "  --root DIR        the install folder (default: launcher.json's, else this program's "
        "folder)\n"
        "  --url URL         the update server for this run (default: launcher.json's updateUrl, "
        "which a\n"
        "                    signed release sets, else " +
        std::string(BuildSettings::DefaultUpdateUrl) +
        ")\n"
        "  --check           say what an update would do; change nothing\n"
        "  --no-start        update, then stop\n"
        "  --play-anyway     when a client from the folder runs, start one more without updating\n"
        "  --rollback        go back to the release before the last update\n"
        "  --repair          check every file and fetch what is missing or changed\n"
        "  --watch SECONDS   how long a started client is watched for an early exit (default "
        "60)\n"
        "  --headless        none of the above: update and start, in the console\n"
        "  --no-self-update  do not update the launcher itself\n"
        "  --window          open the window, with --root, --url, --watch and --no-self-update\n"
        "  --version         print this launcher's version\n"
        "  --install         put this launcher into the install folder (--root, default "
        "%LOCALAPPDATA%\\AshfenWarden\n"
        "                    or ~/.local/share/ashfenwarden) and make the \"Ashfen Warden\" "
        "shortcuts; what the first\n"
        "                    double-click of a download does, without starting it\n"
        "  --shortcuts DIR   with --install: put the shortcuts under DIR instead (for tests)\n"
        "  --install-launcher-pack FILE\n"
        "                    put a launcher build (a launcher/<version>/<platform>.tar.zst) in "
        "place of this\n"
        "                    one and restart it; for trying a launcher build before it is "
        "promoted";
    EXPECT_EQ(Headless::Usage(), expected);
}

TEST(HeadlessParseTest, WatchTimeIsAWholeNumberOfSecondsElseSixty) {
    // Blanks around the number, a plus sign and leading zeros are accepted, and "-0" counts as 0.
    // The largest accepted value is 2147483647; one more falls back to 60, as do negative numbers,
    // fractions, exponents, hexadecimal and a number followed by more text.
    const std::pair<std::string, std::int64_t> cases[] = {
        {"5", 5},
        {"0", 0},
        {"-0", 0},
        {"+3", 3},
        {" \t7\r\n", 7},
        {"0012", 12},
        {"2147483647", 2147483647},
        {"2147483648", 60},
        {"-1", 60},
        {"-2147483648", 60},
        {"", 60},
        {" ", 60},
        {"+", 60},
        {"+-1", 60},
        {"--1", 60},
        {"1.5", 60},
        {"1e3", 60},
        {"0x10", 60},
        {"1 2", 60},
        {"ten", 60},
    };
    for (const auto& [text, seconds] : cases) {
        EXPECT_EQ(Headless::WatchTime({{"watch", text}}).count(), seconds) << "[" << text << "]";
    }
    // A missing option gives the same 60 as an unreadable one.
    EXPECT_EQ(Headless::WatchTime({}).count(), 60);
}

}  // namespace
}  // namespace aw
