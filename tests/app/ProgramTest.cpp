/*
 * Checks what Program works out from a platform, a version, an updated mark and an executable
 * path: whether it may update itself, which folder is its own, where the client is installed and
 * which update address applies. Most tests pass these values in, so the naming rules of both
 * platforms are checked on whichever system runs them; one asks for the real process. The
 * launcher's folder links the rest: it holds launcher.json and is the install root of last resort.
 */
#include "app/Program.h"

#include <gtest/gtest.h>

#include <string>

#include "support/ExpectThrows.h"
#include "support/ProcessProbe.h"
#include "support/TempDir.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"
#include "updates/transport/UpdateServer.h"

namespace aw {
namespace {

// Fixes platform and version, leaving the two inputs that vary. No executable stands for a system
// that does not tell the path.
Program Linux(std::optional<std::string> executable, std::optional<std::string> updated = {}) {
    return Program("linux-x64", "1.0.5", std::move(updated), std::move(executable));
}

struct NameCase {
    std::string platform;
    std::string executable;
    bool self_updatable;
};

// The whole file name must match, case included, and the platform decides which name counts:
// AshfenWarden.exe is a launcher build for win-x64 but not for linux-x64.
TEST(ProgramTest, OnlyTheLaunchersOwnFileNameMakesALauncherBuild) {
    const NameCase cases[] = {
        {"linux-x64", "/games/aw/ashfenwarden-launcher", true},
        {"linux-x64", "/games/aw/Ashfenwarden-launcher", false},
        {"linux-x64", "/games/aw/ashfenwarden-launcher.old", false},
        {"linux-x64", "/games/aw/ashfenwarden-launcher (copy)", false},
        {"linux-x64", "/games/aw/AshfenWarden.exe", false},
        {"win-x64", "/games/aw/AshfenWarden.exe", true},
        {"win-x64", "/games/aw/ashfenwarden.exe", false},
        {"win-x64", "/games/aw/ashfenwarden-launcher", false},
    };
    for (const auto& [platform, executable, self_updatable] : cases) {
        const Program program(platform, "1.0.5", std::nullopt, executable);
        // The answer is the executable's path itself, not a yes or no.
        EXPECT_EQ(program.SelfUpdatable(),
                  self_updatable ? std::optional(executable) : std::nullopt)
            << platform << " " << executable;
        // A copy under another name still runs from its own folder.
        EXPECT_EQ(program.LauncherFolder(), "/games/aw") << executable;
    }
}

TEST(ProgramTest, AnExecutableTheSystemDoesNotTellRunsFromTheCurrentFolder) {
    const Program program = Linux(std::nullopt);
    EXPECT_EQ(program.SelfUpdatable(), std::nullopt);
    EXPECT_EQ(program.LauncherFolder(), FileSystem::FullPath("."));
}

// An empty mark reads the same as a missing one. Other text is kept as given, even "local", which
// is no version number.
TEST(ProgramTest, AnEmptyUpdatedVersionCountsAsNotUpdated) {
    EXPECT_EQ(Linux("/a/ashfenwarden-launcher", "").Updated(), std::nullopt);
    EXPECT_EQ(Linux("/a/ashfenwarden-launcher", std::nullopt).Updated(), std::nullopt);
    EXPECT_EQ(Linux("/a/ashfenwarden-launcher", "local").Updated(), "local");
    EXPECT_EQ(Linux("/a/ashfenwarden-launcher", "1.2.0").Updated(), "1.2.0");
}

TEST(ProgramTest, ThisProcessIsTheBuildsPlatformAndVersion) {
    const Program program = Program::OfThisProcess("2.0.0");
    EXPECT_EQ(program.Platform(), BuildSettings::Platform);
    EXPECT_EQ(program.Version(), BuildSettings::LauncherVersion);
    EXPECT_EQ(program.Updated(), "2.0.0");
    // The test executable is not named as a launcher build.
    EXPECT_EQ(program.SelfUpdatable(), std::nullopt);
    // The folder comes from the real executable path, although its name rules out a self-update.
    EXPECT_EQ(program.LauncherFolder(), FileSystem::Parent(test::OwnExecutable()));
}

class ProgramFolderTest : public ::testing::Test {
protected:
    // The folder goes into the JSON text without escaping, so pass one that has no quotation marks
    // or backslashes.
    void SaveInstallFolder(std::string_view folder) const {
        FileSystem::WriteAllBytes(dir_ / "launcher.json",
                                  AsBytes("{\"installFolder\": \"" + std::string(folder) + "\"}"));
    }

    test::TempDir dir_;
    // Must stay below dir_: members are initialised in order of declaration, and this path is
    // built from that folder. Only the path is used; no file of that name is written.
    Program program_ = Linux(dir_ / "ashfenwarden-launcher");
};

TEST_F(ProgramFolderTest, TheInstallRootIsTheRootOptionElseTheSettingsElseTheLaunchersFolder) {
    EXPECT_EQ(program_.InstallRoot({}), dir_.Path());
    // Saved after program_ was built, yet the next call sees it: the settings are read when the
    // root is asked for, not at construction.
    SaveInstallFolder("/games/saved");
    EXPECT_EQ(program_.InstallRoot({}), FileSystem::FullPath("/games/saved"));
    // The saved folder is still in place here, so this shows the option winning over it.
    EXPECT_EQ(program_.InstallRoot({{"root", "/games/given"}}),
              FileSystem::FullPath("/games/given"));
    EXPECT_EQ(program_.InstallRoot({{"root", "relative/x"}}), FileSystem::FullPath("relative/x"));
}

// An empty install folder names no folder at all: the launcher's own serves,
// and every run (even "--version") goes on rather than failing on the file.
TEST_F(ProgramFolderTest, AnEmptyInstallFolderInTheSettingsCountsAsNone) {
    SaveInstallFolder("");
    EXPECT_EQ(program_.InstallRoot({}), dir_.Path());
}

TEST_F(ProgramFolderTest, TheUrlOptionChoosesTheAddressWithoutTheSettings) {
    std::vector<std::string> lines;
    // Collects what the choice of address logs; it must still be empty after both the given and
    // the built-in address.
    const auto log = [&lines](std::string_view line) { lines.emplace_back(line); };
    const UpdateAddress given =
        program_.ChooseUpdateAddress({{"url", "http://127.0.0.1:9/u/"}}, log);
    EXPECT_TRUE(given.FromArgument());
    EXPECT_EQ(given.Url().AbsoluteText(), "http://127.0.0.1:9/u/");

    // With neither an option nor a settings file the built-in address serves, and the launcher's
    // folder is kept as the place for settings.
    const UpdateAddress built_in = program_.ChooseUpdateAddress({}, log);
    EXPECT_FALSE(built_in.FromArgument());
    EXPECT_EQ(built_in.SettingsFolder(), dir_.Path());
    EXPECT_EQ(built_in.Url().AbsoluteText(), UpdateServer::Default().AbsoluteText());
    EXPECT_TRUE(lines.empty());

    // A bad address given by option is an error; it does not fall back to the built-in one.
    test::ExpectThrows<InvalidOperationError>(
        [&] {
            program_.ChooseUpdateAddress({{"url", "ftp://127.0.0.1/u/"}}, log);
        },
        "--url ftp://127.0.0.1/u/: not an absolute http(s) URL");
}

}  // namespace
}  // namespace aw
