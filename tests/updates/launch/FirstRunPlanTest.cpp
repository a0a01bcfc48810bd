/*
 * Tests how FirstRun::Plan chooses between installing this build, starting the installed launcher
 * and running where it is. Plan is given the version question as a callable, so the fixture can
 * pass one that counts its calls and really runs the installed program, or one that fails the test
 * when it is called. The program in the install folder is a fake that takes its output, error text
 * and mode from environment variables, which must be set before Plan runs. The last tests call
 * AskVersion directly, to check how the launcher is started and what happens when it cannot be.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/ExpectThrows.h"
#include "support/FileText.h"
#include "support/ProcessProbe.h"
#include "support/ProgramReport.h"
#include "support/ScopedVariable.h"
#include "support/TempDir.h"
#include "support/TestPrograms.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/Errors.h"
#include "updates/launch/BuildVersionText.h"
#include "updates/launch/FirstRun.h"
#include "updates/launch/RunningClients.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using namespace std::chrono_literals;
using test::ScopedVariable;

// Given to Plan as the version of this build, so the cases below are older or newer relative to
// it. 1.0.10 is newer because 10 is more than 5, although as text it would sort first.
constexpr const char* kCurrent = "1.0.5";
constexpr const char* kNoVersion = "the installed launcher does not say its version";

// What a launcher built with this build's kind of key says for "--version".
std::string Said(std::string_view version) {
    return BuildVersionText::Of(version, BuildSettings::UsesDevelopmentKey);
}

// What one built with the other kind says: a release build for a
// development build, and the other way round.
std::string SaidByTheOtherKind(std::string_view version) {
    return BuildVersionText::Of(version, !BuildSettings::UsesDevelopmentKey);
}

// A download folder with this build, and an install folder whose launcher,
// when there is one, is a test program that answers as it is told.
class FirstRunPlanTest : public ::testing::Test {
protected:
    // Fills the download folder alone. The install folder does not exist until a test makes it,
    // which is itself the case of no installed launcher.
    FirstRunPlanTest() {
        test::CopyProgram(test::TestPrograms::kFakeLauncher, here_ + "/ashfenwarden-launcher");
    }

    void Install(const char* program) const {
        test::CopyProgram(program, target_ + "/ashfenwarden-launcher");
    }

    // The limit is how long AskVersion may wait for an answer. The default of 60 s is meant not to
    // be reached; the test of a hanging launcher passes a short one.
    FirstRunPlan Plan(std::chrono::nanoseconds limit = 60s, bool force = false) {
        return FirstRun::Plan(
            here_, target_, "linux-x64", kCurrent,
            [this, limit](const std::string& exe) {
                ++asked_;
                return FirstRun::AskVersion(exe, limit);
            },
            force);
    }

    // A plan that must be decided without asking the installed launcher.
    FirstRunPlan PlanWithoutAsking(const std::string& here, const std::string& target,
                                   bool force = false) const {
        return FirstRun::Plan(
            here, target, "linux-x64", kCurrent,
            [](const std::string& exe) -> std::optional<std::string> {
                ADD_FAILURE() << "asked " << exe;
                // No answer lets Plan finish normally, so the failure is recorded and the test can
                // still compare the plan.
                return std::nullopt;
            },
            force);
    }

    test::TempDir temp_;
    std::string here_ = temp_ / "download";
    // The full path, spelled as the plan gives it.
    std::string target_ = test::NativePath(temp_ / "installed");
    int asked_ = 0;
};

TEST_F(FirstRunPlanTest, InstalledLauncherIsJudgedByTheVersionItPrints) {
    // The defaults describe what follows from an answer that cannot be used: install, with no
    // known version and the reason kNoVersion. That is why the later cases give little more than
    // the output that must be rejected.
    struct Case {
        const char* name;
        std::string output;
        const char* mode = "";
        std::string error = "";
        bool here_differs = false;
        FirstRunAction action = FirstRunAction::Install;
        std::optional<std::string> installed = std::nullopt;
        std::string reason = kNoVersion;
    };
    // Line ends and blanks around a version are accepted, but a letter before it, a version of two
    // numbers or a second version is not. The output with 5000 blanks and an "x" must not pass as
    // a clean version merely because its end was cut off. A version from the other kind of key is
    // rejected even when it is newer, and so is a correct one from a program that fails or writes
    // it to standard error.
    const Case cases[] = {
        {"newer", Said("2.0.0") + "\n", "", "", false, FirstRunAction::StartInstalled, "2.0.0",
         "the installed launcher 2.0.0 is newer"},
        {"newer by number", Said("1.0.10"), "", "", false, FirstRunAction::StartInstalled, "1.0.10",
         "the installed launcher 1.0.10 is newer"},
        {"older", Said("1.0.4") + "\r\n", "", "", false, FirstRunAction::Install, "1.0.4",
         "the installed launcher 1.0.4 is older"},
        {"same with the same files", " " + Said("1.0.5") + " \n", "", "", false,
         FirstRunAction::StartInstalled, "1.0.5", "this build is installed"},
        {"same with other files", Said("1.0.5") + "\n", "", "", true, FirstRunAction::Install,
         "1.0.5", "the installed files differ from this build"},
        {"a leading letter", "v" + Said("1.0.5") + "\n"},
        {"two numbers", Said("1.0") + "\n"},
        {"two versions", Said("1.0.5") + "\n" + Said("1.0.5") + "\n"},
        {"a version, then more than is kept", Said("1.0.5") + std::string(5000, ' ') + "x"},
        {"nothing", ""},
        {"only the development key's mark", std::string(BuildVersionText::kDevelopmentKeyMark)},
        {"built with the other kind of key, newer", SaidByTheOtherKind("2.0.0") + "\n"},
        {"built with the other kind of key, the same", SaidByTheOtherKind("1.0.5") + "\n"},
        {"only on standard error", "", "", Said("1.0.5") + "\n"},
        {"exits with an error", Said("1.0.5") + "\n", "fail"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Install(test::TestPrograms::kFakeLauncher);
        // The same version is not enough to count as installed: both folders hold the same program
        // until this changes the one in the download folder, which turns "this build is installed"
        // into an install.
        if (test.here_differs) {
            FileSystem::WriteAllBytes(here_ + "/ashfenwarden-launcher", AsBytes("another build"));
        }
        const ScopedVariable output("AW_TEST_LAUNCHER_OUTPUT", test.output);
        const ScopedVariable error("AW_TEST_LAUNCHER_ERROR", test.error);
        const ScopedVariable mode("AW_TEST_LAUNCHER_MODE", test.mode);
        asked_ = 0;
        EXPECT_EQ(Plan(), (FirstRunPlan{test.action, target_, test.installed, test.reason}));
        EXPECT_EQ(asked_, 1);
        // Undoes here_differs, so that the next case begins with equal files again.
        test::CopyProgram(test::TestPrograms::kFakeLauncher, here_ + "/ashfenwarden-launcher");
    }
}

TEST_F(FirstRunPlanTest, LauncherThatHangsIsKilledWithItsChildren) {
    Install(test::TestPrograms::kProcessTree);
    const std::string report = temp_ / "tree";
    const ScopedVariable report_variable("AW_TEST_TREE_REPORT", report);

    // A launcher that gives no answer within 500 ms is treated like one with an unusable answer,
    // so the plan is to install over it.
    EXPECT_EQ(Plan(500ms),
              (FirstRunPlan{FirstRunAction::Install, target_, std::nullopt, kNoVersion}));
    // The tree's child runs the same program, so nothing of the tree may run
    // from the install folder any more, however far it got before the kill.
    const bool ended = test::WaitUntil([&] { return RunningClients::In(target_).empty(); });
    // Ends whatever is left, so that a failing run leaves no processes behind in the temporary
    // folder. The result was stored first and is still reported below.
    if (!ended) {
        for (const RunningClients::Client& left : RunningClients::In(target_)) {
            test::Kill(left.Pid);
        }
    }
    EXPECT_TRUE(ended);
    // The kill may come before the tree has written its report, so the child's pid is checked only
    // if there is one.
    if (FileSystem::FileExists(report)) {
        const std::int32_t child = std::stoi(test::ProgramReport::Read(report).Extra.at("child"));
        EXPECT_TRUE(test::WaitUntil([&] { return test::Ended(child); }));
    }
}

// What lies under the launcher's name decides the reason. Nothing there, or a folder, counts as no
// launcher; a file that is not a program counts as a launcher that does not say its version. All
// three lead to an install.
TEST_F(FirstRunPlanTest, NoInstalledLauncherOrOneThatCannotRunIsInstalledOver) {
    EXPECT_EQ(Plan(), (FirstRunPlan{FirstRunAction::Install, target_, std::nullopt,
                                    "no launcher is installed"}));
    FileSystem::CreateDirectories(target_ + "/ashfenwarden-launcher");
    EXPECT_EQ(Plan(), (FirstRunPlan{FirstRunAction::Install, target_, std::nullopt,
                                    "no launcher is installed"}))
        << "a folder of the launcher's name";
    FileSystem::RemoveTree(target_);
    FileSystem::CreateDirectories(target_);
    FileSystem::WriteAllBytes(target_ + "/ashfenwarden-launcher", AsBytes("not a program"));
    EXPECT_EQ(Plan(), (FirstRunPlan{FirstRunAction::Install, target_, std::nullopt, kNoVersion}));
}

// Spelling does not matter: a trailing slash, other letter case and a detour through ".." all name
// the same folder, though it was never created. Force is passed as true to show that it does not
// make a launcher install over itself. The installed version is this build's own, known without
// asking.
TEST_F(FirstRunPlanTest, TheInstalledFolderItselfRunsHere) {
    const std::string spellings[] = {target_, target_ + "/", temp_ / "INSTALLED",
                                     temp_ / "download/../installed"};
    for (const std::string& here : spellings) {
        EXPECT_EQ(PlanWithoutAsking(here, target_, true),
                  (FirstRunPlan{FirstRunAction::RunHere, target_, kCurrent,
                                "this is the installed launcher"}))
            << here;
    }
}

TEST_F(FirstRunPlanTest, LauncherFolderOfItsOwnRunsHereUnlessForced) {
    // Either sign is enough by itself, a client folder or a launcher.json, so each is made alone
    // and removed again before the next.
    const std::function<void()> makes[] = {
        [&] { FileSystem::CreateDirectories(here_ + "/client"); },
        [&] { FileSystem::WriteAllBytes(here_ + "/launcher.json", AsBytes("{}")); },
    };
    for (const auto& make : makes) {
        make();
        EXPECT_EQ(PlanWithoutAsking(here_, target_),
                  (FirstRunPlan{FirstRunAction::RunHere, target_, std::nullopt,
                                "this folder is a launcher folder of its own"}));
        // Force passes over the folder's own signs and goes on to look at the install folder,
        // where nothing is installed, so there is still nobody to ask.
        EXPECT_EQ(PlanWithoutAsking(here_, target_, true),
                  (FirstRunPlan{FirstRunAction::Install, target_, std::nullopt,
                                "no launcher is installed"}));
        FileSystem::RemoveTree(here_ + "/client");
        FileSystem::RemoveFile(here_ + "/launcher.json");
    }
}

TEST_F(FirstRunPlanTest, RefusedTargetFailsBeforeAskingAndFolderIsAFullPath) {
    // The ".git" folder makes the target one that must not be installed into. The callable that
    // fails when used shows that the refusal comes before the question.
    FileSystem::CreateDirectories(target_ + "/.git");
    test::ExpectThrows<InvalidOperationError>(
        [&] { PlanWithoutAsking(here_, target_); },
        target_ + " is a git checkout; the launcher is never installed into one");

    // No relative path leads to another drive (Windows): none is tried then.
    const std::string relative =
        std::filesystem::relative(temp_ / "elsewhere", std::filesystem::current_path()).string();
    if (!relative.empty()) {
        // A relative target is resolved against the current folder, and the plan gives it back as
        // a full path in native spelling.
        EXPECT_EQ(PlanWithoutAsking(here_, relative).Folder, test::NativePath(temp_ / "elsewhere"));
    }
}

TEST_F(FirstRunPlanTest, AskedLauncherGetsOneArgumentTheVariableAndItsOwnFolder) {
    Install(test::TestPrograms::kFakeLauncher);
    const std::string report = temp_ / "report";
    const ScopedVariable report_variable("AW_TEST_LAUNCHER_REPORT", report);
    const ScopedVariable output("AW_TEST_LAUNCHER_OUTPUT", Said("1.2.3") + "\n");
    // Set to another value on purpose: the launcher asked must see a single "1", so the inherited
    // entry has to be replaced and not merely added to.
    const ScopedVariable inherited("AW_LAUNCHER_INSTALLED", "0");

    EXPECT_EQ(FirstRun::AskVersion(target_ + "/ashfenwarden-launcher", 60s), "1.2.3");
    const test::ProgramReport asked = test::ProgramReport::Read(report);
    EXPECT_EQ(asked.Arguments, std::vector<std::string>{"--version"});
    EXPECT_EQ(asked.Values("AW_LAUNCHER_INSTALLED"), std::vector<std::string>{"1"});
    EXPECT_EQ(asked.WorkingFolder, std::filesystem::canonical(target_));
    // Windows has no process groups to ask about.
    if (BuildSettings::Platform != "win-x64") {
        EXPECT_EQ(asked.ProcessGroup, asked.Pid);
    }
}

// A missing file and a folder in place of a program both give an empty answer instead of an
// exception, which is what lets Plan go on to an install.
TEST_F(FirstRunPlanTest, AskVersionGivesNoneWhenTheLauncherCannotStart) {
    EXPECT_EQ(FirstRun::AskVersion(target_ + "/missing", 60s), std::nullopt);
    FileSystem::CreateDirectories(target_);
    EXPECT_EQ(FirstRun::AskVersion(target_, 60s), std::nullopt);
}

}  // namespace
}  // namespace aw
