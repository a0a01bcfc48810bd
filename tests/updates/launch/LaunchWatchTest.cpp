/*
 * Checks how a watched launch is judged and how it is put into words. Each test builds LaunchWatch
 * values by hand, with no process started, and compares Crashed, ToString or KilledBy with a table
 * of expected results. The expected texts are exact, so a change in member order, spacing or
 * number format fails here.
 */
#include "updates/launch/LaunchWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "updates/base/BuildSettings.h"

namespace aw {
namespace {

using namespace std::chrono_literals;

TEST(LaunchWatchTest, CrashedIsAnEarlyExitWithACodeOtherThanZeroOrNone) {
    struct Case {
        bool exited_early;
        std::optional<std::int32_t> code;
        bool crashed;
    };
    // Both members decide: code 1 is a crash after an early exit but not without one, and after an
    // early exit a missing code counts as a crash just as -1 does.
    const Case cases[] = {
        {true, 0, false},
        {true, 1, true},
        {true, -1, true},
        {true, std::nullopt, true},
        {false, 0, false},
        {false, 1, false},
        {false, std::nullopt, false},
    };
    for (const Case& one : cases) {
        const LaunchWatch watch{1, one.exited_early, one.code, 0s};
        // 12345 stands in for a missing code in the failure message, as no case uses it as a real
        // code.
        EXPECT_EQ(watch.Crashed(), one.crashed)
            << one.exited_early << " " << one.code.value_or(12345);
    }
}

TEST(LaunchWatchTest, TextNamesEveryMember) {
    EXPECT_EQ(ToString(LaunchWatch{42, true, 1, 1500ms}),
              "LaunchWatch { Pid = 42, ExitedEarly = True, ExitCode = 1, "
              "Ran = 00:00:01.5000000, Crashed = True }");
    EXPECT_EQ(ToString(LaunchWatch{7, false, std::nullopt, 60s}),
              "LaunchWatch { Pid = 7, ExitedEarly = False, ExitCode = , Ran = 00:01:00, "
              "Crashed = False }");
}

TEST(LaunchWatchTest, KilledByNamesTheSignalWhereTheSystemHasANameForIt) {
    // Windows has no signals, so no name for any number.
    const bool named = BuildSettings::Platform != "win-x64";
    const std::pair<std::int32_t, const char*> cases[] = {
        {11, " (SIGSEGV)"}, {6, " (SIGABRT)"}, {9, " (SIGKILL)"}, {15, " (SIGTERM)"}, {1000, ""}};
    for (const auto& [signal, name] : cases) {
        EXPECT_EQ(KilledBy(signal), "killed by signal " + std::to_string(signal) +
                                        (named ? std::string(name) : std::string()));
    }
}

TEST(LaunchWatchTest, RanIsWrittenInTheConstantTimeSpanForm) {
    // The fraction counts units of 100 ns in seven digits and is left out when it is zero, so 99ns
    // vanishes and 100ns gives .0000001. Days appear from 24h on, and a minus sign stands once,
    // before the whole text.
    const std::pair<std::chrono::nanoseconds, const char*> cases[] = {
        {0ns, "00:00:00"},
        {99ns, "00:00:00"},
        {100ns, "00:00:00.0000001"},
        {250ms, "00:00:00.2500000"},
        {59min + 59s, "00:59:59"},
        {23h + 59min + 59s + 999'999'900ns, "23:59:59.9999999"},
        {24h, "1.00:00:00"},
        {24h * 12 + 3h + 4min + 5s + 600ns, "12.03:04:05.0000006"},
        {-1500ms, "-00:00:01.5000000"},
        {-24h - 1s, "-1.00:00:01"},
    };
    for (const auto& [ran, text] : cases) {
        EXPECT_EQ(ToString(LaunchWatch{1, false, std::nullopt, ran}),
                  std::string("LaunchWatch { Pid = 1, ExitedEarly = False, ExitCode = , Ran = ") +
                      text + ", Crashed = False }")
            << ran.count();
    }
}

}  // namespace
}  // namespace aw
