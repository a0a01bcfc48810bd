/*
 * Checks the two decisions of SelfUpdate that need neither disk nor network: the name of the
 * executable for a platform, and whether a channel file offers a build worth installing. Both
 * tests walk a table of cases, and WithLauncher wraps each offered release in a channel file for
 * Pick.
 */
#include "updates/launch/SelfUpdate.h"

#include <gtest/gtest.h>

#include <optional>

namespace aw {
namespace {

TEST(SelfUpdateTest, ExecutableNameFollowsThePlatformExactly) {
    // Only the exact key win-x64 gives the Windows name; another spelling or an empty key falls
    // back to the other name.
    const std::pair<const char*, const char*> cases[] = {
        {"win-x64", "AshfenWarden.exe"},
        {"linux-x64", "ashfenwarden-launcher"},
        {"WIN-X64", "ashfenwarden-launcher"},
        {"", "ashfenwarden-launcher"},
    };
    for (const auto& [platform, name] : cases) {
        EXPECT_EQ(SelfUpdate::ExecutableName(platform), name) << platform;
    }
}

ChannelFile WithLauncher(std::optional<LauncherRelease> launcher) {
    ChannelFile channel;
    // The channel's own version has four numbers and must play no part: Pick compares the version
    // inside the launcher entry.
    channel.Version = "2024.5.17.1";
    channel.Launcher = std::move(launcher);
    return channel;
}

TEST(SelfUpdateTest, PickOffersOnlyANewerBuildForThePlatform) {
    // The two builds differ in path, digest and size, so an expected value shows which one was
    // picked.
    const FileRef linux_build{"launcher/1.10.0/linux-x64.tar.zst", std::string(64, 'a'), 4000};
    const FileRef windows_build{"launcher/1.10.0/win-x64.tar.zst", std::string(64, 'b'), 5000};
    const LauncherRelease release{"1.10.0",
                                  {{"win-x64", windows_build}, {"linux-x64", linux_build}}};
    struct Case {
        const char* name;
        std::optional<LauncherRelease> launcher;
        const char* platform;
        const char* current;
        std::optional<LauncherUpdate> expected;
    };
    // Numbers are compared one by one: 1.10.0 beats 1.9.9 because 10 is more than 9, though as
    // text it sorts lower, and 01.010.00 equals 1.10.0. A version that is not three plain numbers,
    // on either side, means no offer.
    const Case cases[] = {
        {"newer by number, not by text", release, "linux-x64", "1.9.9",
         LauncherUpdate{"1.10.0", linux_build}},
        {"the other platform's build", release, "win-x64", "1.9.9",
         LauncherUpdate{"1.10.0", windows_build}},
        {"equal", release, "linux-x64", "1.10.0", std::nullopt},
        {"equal with leading zeros", release, "linux-x64", "01.010.00", std::nullopt},
        {"older", release, "linux-x64", "2.0.0", std::nullopt},
        {"no launcher entry", std::nullopt, "linux-x64", "1.0.0", std::nullopt},
        {"no build for the platform", LauncherRelease{"1.10.0", {{"win-x64", windows_build}}},
         "linux-x64", "1.0.0", std::nullopt},
        {"platform key compared exactly", release, "Linux-x64", "1.0.0", std::nullopt},
        {"current version of two numbers", release, "linux-x64", "1.0", std::nullopt},
        {"current version of four numbers", release, "linux-x64", "1.0.0.0", std::nullopt},
        {"offered version of two numbers", LauncherRelease{"2.0", release.Platforms}, "linux-x64",
         "1.0.0", std::nullopt},
        {"offered version with a letter", LauncherRelease{"v2.0.0", release.Platforms}, "linux-x64",
         "1.0.0", std::nullopt},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(SelfUpdate::Pick(WithLauncher(test.launcher), test.platform, test.current),
                  test.expected)
            << test.name;
    }
}

}  // namespace
}  // namespace aw
