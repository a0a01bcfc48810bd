#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/Headless.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

struct RestartCase {
    std::vector<std::string> args;
    std::vector<std::string> expected;
};

// A restarted launcher runs in its own folder: a path relative to the
// caller's folder has to reach it whole, and an operation the first run did
// must not come again.
TEST(HeadlessRestartTest, PathsBecomeFullAndOneShotOperationsAreLeftOut) {
    const std::string here = FileSystem::FullPath(".");
    const std::string full = FileSystem::Join(here, "elsewhere");
    const auto in_here = [&](std::string_view name) { return FileSystem::Join(here, name); };
    const RestartCase cases[] = {
        {{"--root", "game", "--no-start"}, {"--root", in_here("game"), "--no-start"}},
        {{"--root", full + FileSystem::Separator()}, {"--root", full + FileSystem::Separator()}},
        {{"--install", "--shortcuts", "menu"}, {"--install", "--shortcuts", in_here("menu")}},
        {{"--install-launcher-pack", "p.tar.zst"},
         {"--install-launcher-pack", in_here("p.tar.zst")}},
        // Only paths change: an address, a number and an odd word stay.
        {{"--url", "http://127.0.0.1:1/u/", "--watch", "x y"},
         {"--url", "http://127.0.0.1:1/u/", "--watch", "x y"}},
        {{"--rollback", "--root", "g", "--repair", "--check"}, {"--root", in_here("g"), "--check"}},
        // A value is a value whatever it looks like, as Parse reads it.
        {{"--root", "--rollback"}, {"--root", in_here("--rollback")}},
        {{"--url", "--repair"}, {"--url", "--repair"}},
        // An empty folder stays for the start-up to refuse; a missing value
        // stays for the parser to refuse.
        {{"--root", ""}, {"--root", ""}},
        {{"--check", "--root"}, {"--check", "--root"}},
        {{"--rollback"}, {}},
    };
    constexpr std::array<std::string_view, 2> kDoneOnce = {"rollback", "repair"};
    for (const RestartCase& row : cases) {
        EXPECT_EQ(Headless::RestartArguments(row.args, kDoneOnce), row.expected)
            << testing::PrintToString(row.args);
    }
}

TEST(HeadlessRestartTest, AnOptionWithAValueIsLeftOutWithItsValue) {
    constexpr std::array<std::string_view, 1> kPack = {"install-launcher-pack"};
    EXPECT_EQ(Headless::RestartArguments(
                  std::vector<std::string>{"--install-launcher-pack", "p", "--version"}, kPack),
              std::vector<std::string>{"--version"});
}

}  // namespace
}  // namespace aw
