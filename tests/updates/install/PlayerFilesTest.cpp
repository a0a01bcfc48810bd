#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "JournalFixture.h"
#include "support/ExpectThrows.h"
#include "updates/base/Errors.h"
#include "updates/install/PlayerFiles.h"

namespace aw::test {
namespace {

const std::string kVersions[] = {kV1, kV2, kV3, kV4, "2024.5.21.1"};

// Five releases of a client whose second turns the file "docs" into a
// folder and the folder "lib" into a file; the third adds "notes.txt". Each
// changes "keep", and "data" stays a folder throughout.
ReleaseBuilder ShapesChangingUpTo(int last) {
    ReleaseBuilder builder;
    for (int number = 1; number <= last; ++number) {
        ReleaseInput release{
            .Version = kVersions[number - 1],
            .Files = {{"keep", "keep " + std::to_string(number)}, {"data/a.txt", "same"}}};
        if (number == 1) {
            release.Files.insert({{"docs", "a file"}, {"lib/x.so", "x"}});
        } else {
            release.Files.insert({{"docs/readme", "a folder now"}, {"lib", "a file now"}});
        }
        if (number >= 3) {
            release.Files.emplace("notes.txt", "the release's notes");
        }
        builder.Releases.push_back(std::move(release));
    }
    return builder;
}

// Refusal of the step that needs the place of `paths`.
std::string InTheWay(const std::string& client, int version, const std::vector<std::string>& paths,
                     const std::string& again) {
    std::string named;
    for (std::size_t i = 0; i < paths.size() && i < 3; ++i) {
        named += (i > 0 ? ", " : "") + NativePath(paths[i]);
    }
    if (paths.size() > 3) {
        named += ", \u2026";
    }
    return client + ": release " + kVersions[version - 1] +
           " needs the place of files of your own: " + named +
           "; move them out of the client folder, then " + again + " again";
}

class PlayerFilesTest : public JournalTest {
protected:
    // Serves releases 1 to `last`, each tree built once for the whole test.
    void ServeUpTo(int last) {
        auto built = trees_.find(last);
        if (built == trees_.end()) {
            const std::string folder = temp_ / ("releases-" + std::to_string(last));
            built = trees_.emplace(last, ShapesChangingUpTo(last).Build(folder)).first;
        }
        server_.reset();
        tree_.emplace(built->second);
        server_ = std::make_unique<FakeUpdateServer>(tree_->Folder());
        installer_ = MakeInstaller(SourceFor(*server_));
    }

    // The changes in their order: an update, a rollback, then three updates,
    // the last of which prunes the backups.
    void Do(int step) {
        static const int kUpdateTo[] = {2, 0, 3, 4, 5};
        if (kUpdateTo[step] == 0) {
            EXPECT_EQ(installer_->Rollback(client_), kV1);
            return;
        }
        ServeUpTo(kUpdateTo[step]);
        EXPECT_EQ(Update().Version, kVersions[kUpdateTo[step] - 1]);
    }

    std::map<int, ReleaseTree> trees_;
};

// The player's own files, put into the client folder before one of the
// changes: the change that would carry them off refuses before anything
// moves; once the player has moved them out, it goes through. Files beside
// the releases' own stay through every change and the pruning.
TEST_F(PlayerFilesTest, ChangesNeverCarryOffThePlayersOwnFiles) {
    struct Case {
        const char* Name;
        int PutBefore;  // the step before which the player puts the files
        std::vector<std::string> Paths;
        int RefusedAt;  // the step that refuses, or -1
        std::string Refusal;
    };
    const Case cases[] = {
        {"in a folder that becomes a file",
         0,
         {"lib/mine.cfg"},
         0,
         InTheWay(client_, 2, {"lib/mine.cfg"}, "update")},
        {"many, deep in a folder that becomes a file",
         0,
         {"lib/a/1", "lib/b", "lib/c", "lib/d"},
         0,
         InTheWay(client_, 2, {"lib/a/1", "lib/b", "lib/c", "lib/d"}, "update")},
        {"in a folder that a file became",
         1,
         {"docs/mine.txt"},
         1,
         InTheWay(client_, 1, {"docs/mine.txt"}, "roll back")},
        {"where a later release puts a file",
         2,
         {"notes.txt"},
         2,
         InTheWay(client_, 3, {"notes.txt"}, "update")},
        {"in a folder every release keeps", 0, {"data/mine.sav", "data/saves/1.sav"}, -1, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.Name);
        FileSystem::RemoveTree(client_);
        ServeUpTo(1);
        tree_->Install(client_, kV1);
        const std::string moved = temp_ / "moved out";
        FileSystem::RemoveTree(moved);
        std::map<std::string, std::string> own;
        for (int step = 0; step < 5; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            if (step == row.PutBefore) {
                for (const std::string& path : row.Paths) {
                    own[path] = "the player's " + path;
                    WriteText(client_ + "/" + path, own[path]);
                }
            }
            if (step == row.RefusedAt) {
                const auto files = Files();
                const std::string state = Text(Installer::InstalledPath(client_));
                ExpectThrows<UpdateRefusedException>([&] { Do(step); }, row.Refusal);
                EXPECT_EQ(Files(), files);
                EXPECT_EQ(Text(Installer::InstalledPath(client_)), state);
                EXPECT_EQ(Installer::ReadJournal(client_), std::nullopt);
                for (const auto& [path, text] : own) {
                    FileSystem::CreateDirectories(FileSystem::Parent(moved + "/" + path));
                    FileSystem::Move(client_ + "/" + path, moved + "/" + path, false);
                }
            }
            Do(step);
        }
        FileSystem::RemoveTree(temp_ / ("reference-" + kVersions[4]));
        auto expected = FilesOf(kVersions[4]);
        for (const auto& [path, text] : own) {
            if (row.RefusedAt < 0) {
                expected[path] = text;
                expected[FileSystem::Parent(path)] = "<folder>";
            } else {
                EXPECT_EQ(Text(moved + "/" + path), text);
            }
        }
        EXPECT_EQ(Files(), expected);
    }
}

TEST_F(PlayerFilesTest, OnlyWhatTheStepsWouldSetAsideIsLookedAt) {
    Serve(ShapesChangingUpTo(2));
    tree_->Install(client_, kV1);
    WriteText(client_ + "/lib/mine.cfg", "mine");
    WriteText(client_ + "/data/mine.sav", "mine");
    WriteText(client_ + "/spare", "mine");
    const FileMap& first = *tree_->ManifestOf(kV1).Files;
    const FileMap& second = *tree_->ManifestOf(kV2).Files;
    struct Case {
        const char* Name;
        std::vector<JournalStep> Steps;
        std::vector<std::string> InTheWay;
    };
    const Case cases[] = {
        {"a file of the release replaced", {{"install", "keep", std::nullopt}}, {}},
        {"a folder set aside for a file", {{"install", "lib", std::nullopt}}, {"lib/mine.cfg"}},
        {"a file of the player's replaced", {{"install", "spare", std::nullopt}}, {"spare"}},
        {"a file of the player's on the way", {{"install", "spare/x", std::nullopt}}, {"spare"}},
        {"a folder that the next release keeps",
         {{"backup", "data", std::nullopt}, {"install", "data/b.txt", std::nullopt}},
         {}},
        {"a removed file", {{"backup", "lib/x.so", std::nullopt}}, {}},
        {"a link step at a folder", {{"link", "lib", "elsewhere"}}, {"lib/mine.cfg"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(PlayerFiles::InTheWay(client_, row.Steps, first, second, false), row.InTheWay);
    }
}

}  // namespace
}  // namespace aw::test
