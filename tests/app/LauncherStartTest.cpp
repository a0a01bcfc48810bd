/*
 * Runs copies of the launcher executable with start arguments and compares exit code and printed
 * text. A command line that cannot be parsed gives its reason on the error stream and the usage
 * text on the output; a request that parses but cannot be carried out gives one "failed: " line on
 * the output instead. Both end with 1. A second copy under another file name shows which behaviour
 * depends on being a launcher build.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Headless.h"
#include "support/FileText.h"
#include "support/LauncherFixture.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/LineEnd.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using test::Lines;

class LauncherStartTest : public test::LauncherFixture {
protected:
    // The program ends its output with the platform's line end, so it is added here to let the
    // whole output be compared.
    std::string usage_ = Headless::Usage() + std::string(LineEnd());
};

TEST_F(LauncherStartTest, ABadCommandLineSaysWhyAndGivesTheUsageTextAndOneUnlessHelpComesFirst) {
    struct Case {
        std::vector<std::string> Args;
        int Code;
        std::string Error;
    };
    // Help counts only in first place: "--help --check" ends with 0, "--check --help" with 1 and a
    // reason. Where an option lacks its value or is unknown, the reason quotes the argument as
    // typed.
    const Case cases[] = {
        {{"--help"}, 0, ""},
        {{"-h"}, 0, ""},
        {{"--help", "--check"}, 0, ""},
        {{"--check", "--help"}, 1, "\"--help\": asks for help only as the first argument\n"},
        {{"--check", "-h"}, 1, "\"-h\": asks for help only as the first argument\n"},
        {{"--root"}, 1, "\"--root\": needs a value\n"},
        {{"--check", "--root"}, 1, "\"--root\": needs a value\n"},
        {{"--x=y"}, 1, "\"--x=y\": unknown option\n"},
        {{"--root=/games"},
         1,
         "\"--root=/games\": give the value as the next argument, after a space\n"},
        {{"update"}, 1, "\"update\": not an option; options start with --\n"},
    };
    for (const auto& [args, code, error] : cases) {
        const test::LauncherResult result = launcher_.Run(args);
        // The last argument labels a failed case, so each row needs at least one: back() on an
        // empty vector is undefined.
        EXPECT_EQ(result.ExitCode, code) << args.back();
        EXPECT_EQ(result.Error, test::PlatformLines(error)) << args.back();
        EXPECT_EQ(result.Output, usage_) << args.back();
    }
}

TEST_F(LauncherStartTest, VersionPrintsOnlyTheVersionWhateverElseIsAsked) {
    // Only the first list spells out its type. The loop deduces the element type from it, which
    // the bare braces of the second cannot provide.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"},
          {"--install", "--version", "--url", "ftp://nowhere/", "--rollback"}}) {
        // The second row holds an ftp address, which fails a run on its own (see
        // ABadUrlFailsWithOne). Ending with 0 here shows that the version is answered before the
        // address is judged.
        const test::LauncherResult result = launcher_.Run(args);
        EXPECT_EQ(result.ExitCode, 0);
        EXPECT_EQ(result.Output,
                  test::SaidVersion(BuildSettings::LauncherVersion) + std::string(LineEnd()));
    }
}

TEST_F(LauncherStartTest, AnEmptyRootFailsWithOneAndSaysSo) {
    // An empty text is still a value, so parsing accepts it and the error is not "needs a value".
    // The refusal comes later, for a check and an install alike.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--root", "", "--check"}, {"--install", "--root", ""}}) {
        const test::LauncherResult result = launcher_.Run(args);
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_EQ(Lines(result.Output),
                  std::vector<std::string>{"failed: --root \"\": the install folder is empty"});
    }
    // The same empty root does no harm beside --version, which never gets as far as using it.
    EXPECT_EQ(launcher_.Run({"--version", "--root", ""}).ExitCode, 0);
}

TEST_F(LauncherStartTest, ABadUrlFailsWithOne) {
    const test::LauncherResult result =
        launcher_.Run({"--root", root_, "--url", "ftp://127.0.0.1/updates/"});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(Lines(result.Output),
              std::vector<std::string>{"failed: --url ftp://127.0.0.1/updates/: not an "
                                       "absolute http(s) URL"});
}

TEST_F(LauncherStartTest, InstallNeedsALauncherBuild) {
    const test::LauncherCopy other(AW_LAUNCHER_EXECUTABLE, temp_ / "other", home_,
                                   test::OtherLauncherName());
    const test::LauncherResult result = other.Run({"--install", "--root", root_});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(Lines(result.Output),
              std::vector<std::string>{"failed: this is not a launcher build "
                                       "(" +
                                       test::LauncherName() + " next to its files)"});
    // The refusal comes before anything is written: not even the install folder is created.
    EXPECT_FALSE(FileSystem::EntryExists(root_));
}

TEST_F(LauncherStartTest, InstallIntoAGitCheckoutFails) {
    // This creates the root as well; an empty .git folder in it is enough to count as a checkout.
    FileSystem::CreateDirectories(root_ + "/.git");
    const test::LauncherResult result = launcher_.Run({"--install", "--root", root_});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(Lines(result.Output),
              std::vector<std::string>{"failed: " + root_ +
                                       " is a git checkout; the launcher is never installed "
                                       "into one"});
}

TEST_F(LauncherStartTest, ALauncherBuildClearsAPreviousBuildsLeftoversAtItsStart) {
    const test::LauncherCopy other(AW_LAUNCHER_EXECUTABLE, temp_ / "other", home_,
                                   test::OtherLauncherName());
    // Only a launcher build cleans up after itself.
    const std::pair<const test::LauncherCopy*, bool> cases[] = {{&launcher_, true},
                                                                {&other, false}};
    // Each copy has a folder of its own, so the leftovers planted for one are out of the other's
    // reach.
    for (const auto& [copy, cleaned] : cases) {
        const std::string folder = FileSystem::Parent(copy->Path());
        FileSystem::CreateDirectories(folder + "/.aw-launcher/1.0.4/files");
        const std::string aside = SelfUpdate::AsideName(copy->Path());
        // The list names the file set aside by its bare name, one to a line, while the file itself
        // lies beside the launcher.
        FileSystem::WriteAllBytes(folder + "/.aw-launcher/aside.txt",
                                  AsBytes(FileSystem::FileName(aside) + "\n"));
        FileSystem::WriteAllBytes(aside, AsBytes("old build"));
        // Even a run that only prints its version does the cleaning.
        EXPECT_EQ(copy->Run({"--version"}).ExitCode, 0);
        EXPECT_EQ(FileSystem::EntryExists(aside), !cleaned);
        EXPECT_EQ(FileSystem::EntryExists(folder + "/.aw-launcher"), !cleaned);
    }
}

}  // namespace
}  // namespace aw
