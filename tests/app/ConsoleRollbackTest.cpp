/*
 * Drives rollback, repair and update through the launcher, mostly with two releases in which a
 * file and a folder trade places. PublishShapes offers those releases, while Files and FilesOf
 * give the client's present content and that of a clean install, so that a test can compare whole
 * folders. A run that succeeds must match the clean install, and one that is refused must leave
 * the content as it was. The last test checks that rollback and repair leave a place without an
 * install untouched.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/ConsoleFixture.h"
#include "support/FileText.h"
#include "support/FolderSnapshot.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using test::Events;
using Lines = std::vector<std::string>;

class ConsoleRollbackTest : public test::ConsoleFixture {
protected:
    // The two sample releases, the second turning the folder "mods" into a
    // file and the file "docs" into a folder.
    void PublishShapes(int count) {
        test::ReleaseBuilder builder;
        // A count of 2 publishes both releases, so the older one can still be fetched from when a
        // rollback finds its backup incomplete.
        for (int number = 1; number <= count; ++number) {
            test::ReleaseInput release = Release(number);
            if (number == 1) {
                release.Files.insert({{"mods/x.txt", "x"}, {"docs", "a file"}});
            } else {
                release.Files.insert({{"mods", "a file now"}, {"docs/readme", "a folder now"}});
            }
            builder.Releases.push_back(std::move(release));
        }
        Publish(builder);
    }

    // The client's own files (".aw" left out).
    std::map<std::string, std::string> Files() const {
        auto files = test::Snapshot(client_);
        // Matches the folder itself and what lies below it, but not a sibling whose name merely
        // begins with the same letters, such as ".awx".
        std::erase_if(files, [](const auto& item) {
            return item.first == ".aw" || item.first.starts_with(".aw/");
        });
        return files;
    }

    // The files of `version` as installing it by hand gives them.
    std::map<std::string, std::string> FilesOf(std::string_view version) const {
        const std::string folder = temp_ / ("reference-" + std::string(version));
        // Several cases may ask for the same version, so what an earlier call left is cleared
        // first.
        FileSystem::RemoveTree(folder);
        tree_->Install(folder, version);
        auto files = test::Snapshot(folder);
        // Just these two state entries are dropped. Anything else the install put under ".aw"
        // would stay in the map and fail the comparison with Files.
        files.erase(".aw");
        files.erase(".aw/installed.json");
        return files;
    }

    // Makes the parent folders first, since a test may write where not even the client folder
    // exists.
    void Write(const std::string& path, std::string_view text) const {
        FileSystem::CreateDirectories(FileSystem::Parent(client_ + "/" + path));
        FileSystem::WriteAllBytes(client_ + "/" + path, AsBytes(text));
    }
};

// A rollback either leaves every file of the older release as it has it, or
// refuses before anything changes and says why, with its own name.
TEST_F(ConsoleRollbackTest, ARollbackIsWholeOrRefusedWithItsName) {
    const std::string v1(kV1);
    // BeforeUpdate runs between installing release 1 and updating to release 2, BeforeRollback
    // between that update and the rollback. Said holds the first lines expected, not the whole
    // output.
    struct Case {
        const char* Name;
        std::function<void()> BeforeUpdate;
        std::function<void()> BeforeRollback;
        int ExitCode;
        Lines Said;
    };
    // In the first case data/world.pak is gone before the update, so the backup has no copy and
    // the rollback must fetch that 1 file. In the second, "docs" is a folder in release 2 but a
    // file in release 1, so docs/mine.txt stands where that file must go.
    const Case cases[] = {
        {"a changed file deleted before the update",
         [&] { FileSystem::RemoveFile(client_ + "/data/world.pak"); },
         [] {},
         0,
         {"rollback: fetching 1 file of " + v1 + " that its backup lacks", "rolled back to " + v1}},
        {"a file of the player's in a folder that a file became",
         [] {},
         [&] { Write("docs/mine.txt", "mine"); },
         2,
         {"rollback refused: " + client_ + ": release " + v1 +
          " needs the place of files of your own: " + test::NativePath("docs/mine.txt") +
          "; move them out of the client folder, then roll back again"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.Name);
        // Each case needs a first install of release 1, so the client that the previous case left
        // is removed.
        FileSystem::RemoveTree(root_);
        PublishShapes(1);
        ASSERT_EQ(Run({"--no-start"}).ExitCode, 0);
        row.BeforeUpdate();
        PublishShapes(2);
        ASSERT_EQ(Run({"--no-start"}).ExitCode, 0);
        row.BeforeRollback();
        // Taken after BeforeRollback, so that a file planted there is part of what a refusal must
        // preserve.
        const auto before = Files();

        const test::LauncherResult result = Run({"--rollback", "--no-start", "--no-self-update"});

        EXPECT_EQ(result.ExitCode, row.ExitCode) << result.Output;
        Lines said = Events(result.Output);
        // Cuts the output to the lines the case names. Taking the smaller size keeps a short
        // output from being padded with empty lines, which would blur the failure message.
        said.resize(std::min(said.size(), row.Said.size()));
        EXPECT_EQ(said, row.Said);
        // Exit code 0 must go with release 1 in full, and 2 with release 2 and the files as they
        // were.
        const bool rolled_back = row.ExitCode == 0;
        EXPECT_EQ(Files(), rolled_back ? FilesOf(kV1) : before);
        EXPECT_EQ(Installer::ReadInstalled(client_)->Version, rolled_back ? kV1 : kV2);
        // The next run finds every file of the installed release in place.
        EXPECT_EQ(Events(Run({"--repair", "--no-start"}).Output).at(1),
                  "every file matches the release");
    }
}

TEST_F(ConsoleRollbackTest, AnUpdateThatWouldCarryOffThePlayersFilesIsRefused) {
    PublishShapes(1);
    ASSERT_EQ(Run({"--no-start"}).ExitCode, 0);
    // "mods" is a folder in release 1 and a file in release 2, so the update could only place its
    // file by removing the folder with this one in it.
    Write("mods/mine.cfg", "the player's");
    PublishShapes(2);
    const auto before = Files();

    const test::LauncherResult refused = Run({"--no-start"});

    EXPECT_EQ(refused.ExitCode, 2);
    EXPECT_EQ(Events(refused.Output).back(),
              "update refused: " + client_ + ": release " + std::string(kV2) +
                  " needs the place of files of your own: " + test::NativePath("mods/mine.cfg") +
                  "; move them out of the client folder, then update again");
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(Installer::ReadInstalled(client_)->Version, kV1);

    // Does what the message asks. Only the release's own file is left in "mods", so the same
    // update now goes through.
    FileSystem::Move(client_ + "/mods/mine.cfg", temp_ / "mine.cfg", false);
    const test::LauncherResult updated = Run({"--no-start"});
    EXPECT_EQ(updated.ExitCode, 0) << updated.Output;
    EXPECT_EQ(Files(), FilesOf(kV2));
    EXPECT_EQ(test::ReadText(temp_ / "mine.cfg"), "the player's");
}

// A mistyped or missing folder: nothing is installed there, and nothing is
// made there either.
TEST_F(ConsoleRollbackTest, RollbackAndRepairMakeNothingWhereNothingWas) {
    Publish(1);
    const struct {
        const char* Name;
        std::function<void()> Arrange;
    } places[] = {
        {"a missing install folder", [] {}},
        {"an empty install folder", [&] { FileSystem::CreateDirectories(root_); }},
        {"a client folder without a state folder", [&] { Write("data/world.pak", "mine"); }},
    };
    for (const auto& place : places) {
        for (const char* option : {"--rollback", "--repair"}) {
            SCOPED_TRACE(std::string(place.Name) + " " + option);
            // Done for each option as well as each place, so that nothing a rollback run made
            // could hide what the repair run does.
            FileSystem::RemoveTree(root_);
            place.Arrange();
            // Kept apart from the snapshot, so that a run which creates an empty root is noticed
            // even if the snapshot has no entry for it.
            const bool existed = FileSystem::EntryExists(root_);
            const auto before = test::Snapshot(root_);

            const test::LauncherResult result = Run({option, "--no-self-update"});

            // Nothing to work on is a failure with code 1, unlike the refusals above, which end
            // with 2.
            EXPECT_EQ(result.ExitCode, 1);
            EXPECT_EQ(Events(result.Output),
                      Lines{"failed: " + client_ + ": nothing is installed"});
            EXPECT_EQ(FileSystem::EntryExists(root_), existed);
            EXPECT_EQ(test::Snapshot(root_), before);
        }
    }
}

}  // namespace
}  // namespace aw
