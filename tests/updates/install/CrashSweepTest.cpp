#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "JournalFixture.h"
#include "support/ChildProcess.h"
#include "support/ExpectThrows.h"
#include "support/FolderLinks.h"
#include "support/ImmutableFile.h"
#include "support/ProgramKill.h"
#include "support/SymbolicLinks.h"
#include "support/TestPrograms.h"
#include "support/Throws.h"
#include "support/TmpfsMount.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/Errors.h"

namespace aw::test {
namespace {

// The lines of a file, without their line ends.
std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    if (!FileSystem::FileExists(path)) {
        return lines;
    }
    const Bytes bytes = FileSystem::ReadAllBytes(path);
    const std::string_view text = AsText(bytes);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Every how many kill points a sweep kills: AW_TEST_SWEEP_STRIDE, 1 when
// unset. Under Wine each start of the engine costs about a second, so the
// Windows suite samples the points (the first and the last always among
// them); Linux kills at every one.
std::size_t SweepStride() {
    const char* text = std::getenv("AW_TEST_SWEEP_STRIDE");
    std::size_t stride = 1;
    if (text != nullptr) {
        std::from_chars(text, text + std::strlen(text), stride);
    }
    return std::max<std::size_t>(stride, 1);
}

// `json` with the value of its "installed" member blanked: the time of the
// write is the one thing two runs may not share.
std::string WithoutTime(std::string json) {
    const std::string key = "\"installed\": \"";
    const std::size_t start = json.find(key);
    if (start != std::string::npos) {
        const std::size_t value = start + key.size();
        json.erase(value, json.find('"', value) - value);
    }
    return json;
}

// Kills the engine at each of its step hooks in turn while it changes a copy
// of the client folder, finishes the change with Recover in this process,
// and compares the result with an uninterrupted run.
class CrashSweepTest : public JournalTest {
protected:
    // What the next run does with a folder whose change was killed, and
    // whether a journal was left: Recover by default.
    using Finish = std::function<void(const std::string& cut, bool interrupted)>;

    // Runs `operation` on copies of the client folder as it is now; returns
    // how many kill points the sweep covered. With `files`, the uninterrupted
    // run must leave exactly those client files (".aw" aside).
    int Sweep(const std::string& operation,
              const std::optional<std::map<std::string, std::string>>& files = std::nullopt,
              Finish finish = {}) {
        if (!finish) {
            finish = [this](const std::string& cut, bool interrupted) {
                EXPECT_EQ(installer_->Recover(cut), interrupted);
            };
        }
        const std::string whole = temp_ / "whole";
        const std::string points = temp_ / "points";
        CopyClient(whole);
        EXPECT_EQ(RunChild(operation, whole, 0, points), 0);
        const std::vector<std::string> names = Lines(points);
        const auto expected = Outcome(whole);
        if (files) {
            auto client_files = expected;
            std::erase_if(client_files, [](const auto& item) {
                return item.first == ".aw" || item.first.starts_with(".aw/");
            });
            EXPECT_EQ(client_files, *files);
        }
        const std::size_t stride = SweepStride();
        for (std::size_t kill_at = 1; kill_at <= names.size(); ++kill_at) {
            if ((kill_at - 1) % stride != 0 && kill_at != names.size()) {
                continue;
            }
            SCOPED_TRACE("killed after " + names[kill_at - 1]);
            const std::string cut = temp_ / ("cut-" + std::to_string(kill_at));
            CopyClient(cut);
            EXPECT_EQ(RunChild(operation, cut, kill_at, ""), ProgramKill::ExitCode())
                << "not killed";
            const bool interrupted = FileSystem::FileExists(Installer::JournalPath(cut));

            finish(cut, interrupted);

            EXPECT_EQ(Outcome(cut), expected);
            EXPECT_FALSE(installer_->Recover(cut));
            FileSystem::RemoveTree(cut);
        }
        std::cout << "[  SWEEP   ] " << operation << ": " << names.size() << " kill points:";
        for (const std::string& name : names) {
            std::cout << " [" << name << "]";
        }
        std::cout << "\n";
        return static_cast<int>(names.size());
    }

    // Sweeps a rollback to `back` whose next run, when it was cut off, is the
    // player asking for the rollback again: it must go back no further.
    int SweepRollbackAskedForAgain(const std::string& back) {
        return Sweep("rollback", FilesOf(back), [&](const std::string& cut, bool interrupted) {
            if (interrupted) {
                EXPECT_EQ(installer_->Rollback(cut), back);
            } else {
                EXPECT_FALSE(installer_->Recover(cut));
            }
        });
    }

    // Stages the files that the check finds to fetch, as a download would.
    void StageUpdate() {
        const UpdatePlan plan = Check();
        Download(plan);
    }

    // Cuts `operation` off on the client folder itself right after its step
    // hook `point`, as a kill or a power cut does; gives the folder that an
    // uninterrupted run of it on a copy left.
    std::string CutAfter(const std::string& operation, const std::string& point) {
        const std::string whole = temp_ / "whole";
        const std::string points = temp_ / "points";
        CopyClient(whole);
        EXPECT_EQ(RunChild(operation, whole, 0, points), 0);
        const std::vector<std::string> names = Lines(points);
        const auto at = std::ranges::find(names, point);
        EXPECT_NE(at, names.end()) << point;
        const auto kill_at = static_cast<std::size_t>(at - names.begin()) + 1;
        EXPECT_EQ(RunChild(operation, client_, kill_at, ""), ProgramKill::ExitCode());
        EXPECT_TRUE(FileSystem::FileExists(Installer::JournalPath(client_)));
        return whole;
    }

    void CopyClient(const std::string& to) const {
        namespace fs = std::filesystem;
        fs::copy(client_, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }

    // The exit code of the child, none when a signal ended it.
    std::optional<std::int32_t> RunChild(const std::string& operation, const std::string& folder,
                                         std::size_t kill_at, const std::string& points) const {
        ProcessStartInfo info;
        info.Executable = TestPrograms::kEngineChild;
        info.Variables = {{"AW_TEST_ENGINE_OPERATION", operation},
                          {"AW_TEST_ENGINE_FOLDER", folder},
                          {"AW_TEST_ENGINE_URL", server_->Url()},
                          {"AW_TEST_ENGINE_KILL_AT", std::to_string(kill_at)},
                          {"AW_TEST_ENGINE_POINTS", points}};
        ChildProcess child(Process::Start(info));
        EXPECT_TRUE(child->WaitForExit());
        return child->ExitCode();
    }

    // What a finished change leaves.
    static std::map<std::string, std::string> Outcome(const std::string& folder) {
        auto entries = Snapshot(folder);
        for (auto& [path, content] : entries) {
            if (FileSystem::FileName(path) == "installed.json") {
                content = WithoutTime(content);
            }
        }
        return entries;
    }
};

TEST_F(CrashSweepTest, AnUpdateCutOffAnywhereIsFinishedByRecover) {
    UpdateThrough(1);
    Serve(ReleasesUpTo(2));
    StageUpdate();

    EXPECT_GE(Sweep("apply"), 10);
}

TEST_F(CrashSweepTest, AnUpdateThatTradesFilesAndFoldersCutOffAnywhereIsFinishedByRecover) {
    Serve(FilesBecomeFoldersUpTo(1));
    tree_->Install(client_, kV1);
    Serve(FilesBecomeFoldersUpTo(2));
    StageUpdate();

    EXPECT_GE(Sweep("apply"), 4);
}

TEST_F(CrashSweepTest, AnUpdateThatTradesLinksAndFoldersCutOffAnywhereIsFinishedByRecover) {
    if (!SymbolicLinks::Made()) {
        GTEST_SKIP() << SymbolicLinks::kNoneMade;
    }
    Serve(LinksBecomeFoldersUpTo(1));
    tree_->Install(client_, kV1);
    Serve(LinksBecomeFoldersUpTo(2));
    StageUpdate();

    EXPECT_GE(Sweep("apply"), 4);
}

TEST_F(CrashSweepTest, ARollbackThatTradesLinksAndFoldersCutOffAnywhereIsFinishedByRecover) {
    if (!SymbolicLinks::Made()) {
        GTEST_SKIP() << SymbolicLinks::kNoneMade;
    }
    Serve(LinksBecomeFoldersUpTo(1));
    tree_->Install(client_, kV1);
    Serve(LinksBecomeFoldersUpTo(2));
    Update();

    EXPECT_GE(Sweep("rollback"), 4);
}

TEST_F(CrashSweepTest, AnUpdateThatOnlyChangesExecutableMarksCutOffAnywhereIsFinishedByRecover) {
    if (!FileSystem::HasExecutableBits()) {
        GTEST_SKIP() << "Windows files have no executable bits: any file may be started";
    }
    Serve(ExecMarksFlipUpTo(1));
    tree_->Install(client_, kV1);
    Serve(ExecMarksFlipUpTo(2));
    StageUpdate();

    EXPECT_GE(Sweep("apply", FilesOf(kV2)), 4);
}

TEST_F(CrashSweepTest, ARollbackOfExecutableMarksCutOffAnywhereIsFinishedByRecover) {
    if (!FileSystem::HasExecutableBits()) {
        GTEST_SKIP() << "Windows files have no executable bits: any file may be started";
    }
    Serve(ExecMarksFlipUpTo(1));
    tree_->Install(client_, kV1);
    Serve(ExecMarksFlipUpTo(2));
    Update();

    EXPECT_GE(Sweep("rollback", FilesOf(kV1)), 4);
}

TEST_F(CrashSweepTest, AFreshInstallOverFilesCutOffAnywhereIsFinishedByRecover) {
    Serve(ReleasesUpTo(1));
    WriteText(client_ + "/data/a.txt", "the player's");
    WriteText(client_ + "/bin/game", "the player's");
    WriteText(client_ + "/extra.txt", "not the release's");
    StageUpdate();

    EXPECT_GE(Sweep("apply"), 8);
}

TEST_F(CrashSweepTest, ARollbackCutOffAnywhereIsFinishedByRecover) {
    UpdateThrough(3);

    EXPECT_GE(Sweep("rollback"), 8);
}

TEST_F(CrashSweepTest, ARollbackCutOffAnywhereAndAskedForAgainGoesBackOneRelease) {
    UpdateThrough(3);

    EXPECT_GE(SweepRollbackAskedForAgain(kV2), 8);
}

TEST_F(CrashSweepTest, TheOnlyRollbackCutOffAnywhereAndAskedForAgainIsFinished) {
    UpdateThrough(2);

    EXPECT_GE(SweepRollbackAskedForAgain(kV1), 8);
}

TEST_F(CrashSweepTest, ARepairCutOffAnywhereIsFinishedByRecover) {
    UpdateThrough(2);
    FileSystem::RemoveFile(client_ + "/data/a.txt");
    WriteText(client_ + "/bin/game", "game X");
    FileSystem::SetExecutable(client_ + "/bin/game", false);
    FileSystem::SetExecutable(client_ + "/data/new.txt", true);
    FileSystem::RemoveFile(client_ + "/bin/latest");
    FileSystem::CreateSymlink("elsewhere", client_ + "/bin/latest");

    EXPECT_GE(Sweep("repair", FilesOf(kV2)), 6);
}

// The player moves the client folder elsewhere while its change is cut off;
// the next run opens it at its new place.
std::function<void(const std::string&, bool)> MovedBeforeTheNextRun(const TempDir& temp,
                                                                    Installer& installer) {
    return [&temp, &installer](const std::string& cut, bool interrupted) {
        const std::string moved = temp / "moved elsewhere/client";
        FileSystem::CreateDirectories(FileSystem::Parent(moved));
        FileSystem::Move(cut, moved, false);
        EXPECT_EQ(installer.Recover(moved), interrupted);
        FileSystem::Move(moved, cut, false);
    };
}

TEST_F(CrashSweepTest, AnUpdateCutOffAnywhereIsFinishedAfterTheFolderMoved) {
    UpdateThrough(1);
    Serve(ReleasesUpTo(2));
    StageUpdate();

    EXPECT_GE(Sweep("apply", FilesOf(kV2), MovedBeforeTheNextRun(temp_, *installer_)), 10);
}

TEST_F(CrashSweepTest, ARollbackCutOffAnywhereIsFinishedAfterTheFolderMoved) {
    UpdateThrough(3);

    EXPECT_GE(Sweep("rollback", FilesOf(kV2), MovedBeforeTheNextRun(temp_, *installer_)), 8);
}

TEST_F(CrashSweepTest, ARepairCutOffAnywhereIsFinishedAfterTheFolderMoved) {
    UpdateThrough(2);
    WriteText(client_ + "/data/b.txt", "damaged");

    EXPECT_GE(Sweep("repair", FilesOf(kV2), MovedBeforeTheNextRun(temp_, *installer_)), 2);
}

// What stands in the way of an update that was cut off after its second
// move (the new "bin/game" in place, "data" not yet touched), put there by
// the player or by chance.
enum class Obstacle {
    FolderLink,     // "data" moved to another disk and linked back
    FileLink,       // "data/a.txt" (which the update keeps) moved and linked
    Mount,          // "data" moved to another disk mounted at its place
    ImmutableFile,  // "data/b.txt", which the update replaces, marked
};

// When the obstacle appeared: before the next run, which checks first, or
// while the journal runs, after the checks (the journal is then run as it
// is).
enum class Appeared { BeforeTheNextRun, WhileTheJournalRuns };

struct ObstacleCase {
    const char* Name;
    Obstacle What;
    Appeared When;
};

void PrintTo(const ObstacleCase& row, std::ostream* out) {
    *out << row.Name;
}

const std::string kLinkRefusal =
    " is a link, which the installer never changes files through: replace it with what it "
    "leads to, or link the whole install folder instead";

class CutOffObstacleTest : public CrashSweepTest,
                           public ::testing::WithParamInterface<ObstacleCase> {
protected:
    // Puts the obstacle in place; gives why this system cannot, for a skip.
    std::optional<std::string> Place(Obstacle obstacle) {
        FileSystem::CreateDirectories(disk_);
        switch (obstacle) {
            case Obstacle::FolderLink:
                FileSystem::Move(data_, disk_ + "/data", false);
                return FolderLinks::Make(disk_ + "/data", data_);
            case Obstacle::FileLink:
                if (!SymbolicLinks::Made()) {
                    return SymbolicLinks::kNoneMade;
                }
                FileSystem::Move(data_ + "/a.txt", disk_ + "/a.txt", false);
                FileSystem::CreateSymlink(disk_ + "/a.txt", data_ + "/a.txt");
                return std::nullopt;
            case Obstacle::Mount:
                FileSystem::Move(data_, disk_ + "/data", false);
                FileSystem::CreateDirectories(data_);
                mount_.emplace(data_);
                if (mount_->Refused()) {
                    return mount_->Refused();
                }
                std::filesystem::copy(disk_ + "/data", data_,
                                      std::filesystem::copy_options::recursive);
                return std::nullopt;
            case Obstacle::ImmutableFile:
                if (BuildSettings::Platform == "win-x64") {
                    return "Windows keeps no immutable marks on files";
                }
                mark_.emplace(data_ + "/b.txt");
                return mark_->IsSet() ? std::nullopt
                                      : std::optional<std::string>("no immutable mark here");
        }
        return std::nullopt;
    }

    // Takes the obstacle away again, as the player does when told.
    void Remove(Obstacle obstacle) {
        switch (obstacle) {
            case Obstacle::FolderLink:
                FileSystem::RemoveTree(data_);  // the link alone, as a junction goes too
                FileSystem::Move(disk_ + "/data", data_, false);
                break;
            case Obstacle::FileLink:
                FileSystem::RemoveFile(data_ + "/a.txt");
                FileSystem::Move(disk_ + "/a.txt", data_ + "/a.txt", false);
                break;
            case Obstacle::Mount:
                mount_->Unmount();
                FileSystem::RemoveEmptyDirectory(data_);
                FileSystem::Move(disk_ + "/data", data_, false);
                break;
            case Obstacle::ImmutableFile:
                mark_.reset();
                break;
        }
    }

    // Runs what meets the obstacle: the next run, or the journal as it is.
    void Meet(Appeared when) {
        if (when == Appeared::BeforeTheNextRun) {
            installer_->Recover(client_);
        } else {
            installer_->Execute(client_, *Installer::ReadJournal(client_));
        }
    }

    // The refusal when the obstacle is met, by which check.
    void ExpectRefused(Obstacle obstacle, Appeared when) {
        const std::string data = FileSystem::Join(client_, "data");
        const std::string b = FileSystem::Join(data, "b.txt");
        switch (obstacle) {
            case Obstacle::FolderLink:
                ExpectThrows<UpdateRefusedException>([&] { Meet(when); }, data + kLinkRefusal);
                break;
            case Obstacle::FileLink:
                ExpectThrows<UpdateRefusedException>(
                    [&] { Meet(when); }, FileSystem::Join(data, "a.txt") + kLinkRefusal);
                break;
            case Obstacle::Mount: {
                // The next run may refuse it before the first move, with the
                // same place named first.
                const std::string message =
                    ThrownMessage<UpdateRefusedException>([&] { Meet(when); });
                EXPECT_TRUE(message.starts_with(data + " is ")) << message;
                if (when == Appeared::WhileTheJournalRuns) {
                    EXPECT_EQ(message,
                              data +
                                  " is the mount point of another file system, which the "
                                  "installer never moves files across: unmount it and put "
                                  "its files back in the client folder, or mount the whole "
                                  "install folder instead");
                }
                break;
            }
            case Obstacle::ImmutableFile:
                ExpectThrows<AccessDeniedError>(
                    [&] { Meet(when); },
                    when == Appeared::BeforeTheNextRun
                        ? b + " is marked immutable (chattr +i), which stops any program from "
                              "moving or changing it, so nothing was changed: clear the mark "
                              "with chattr -i as root, then try again"
                        : b + " -> " + Backup(kV1) +
                              "/data/b.txt: Operation not permitted: the "
                              "system refused it, so the update to " +
                              kV2 +
                              " is not finished: once this user may change it (a mark, its "
                              "rights or a security module forbid it now), starting again "
                              "finishes the update");
                break;
        }
    }

    const std::string disk_ = temp_ / "other disk";
    const std::string data_ = client_ + "/data";
    std::optional<TmpfsMount> mount_;
    std::optional<ImmutableFile> mark_;
};

TEST_P(CutOffObstacleTest, StopsBeforeTheFilesBehindItAndTheNextRunFinishesOnceItIsGone) {
    const ObstacleCase row = GetParam();
    UpdateThrough(1);
    Serve(ReleasesUpTo(2));
    StageUpdate();
    const std::string whole = CutAfter("apply", std::string("installed bin/game"));
    if (const auto reason = Place(row.What)) {
        GTEST_SKIP() << *reason;
    }
    const auto files = Files();
    const auto disk = Snapshot(disk_);

    ExpectRefused(row.What, row.When);

    EXPECT_EQ(Snapshot(disk_), disk) << "nothing behind the obstacle changed";
    EXPECT_EQ(Files(), files);
    EXPECT_TRUE(FileSystem::FileExists(Installer::JournalPath(client_)));
    // The next run names the obstacle again, and nothing moves.
    ExpectRefused(row.What, Appeared::BeforeTheNextRun);
    EXPECT_EQ(Files(), files);

    Remove(row.What);
    EXPECT_TRUE(installer_->Recover(client_));

    EXPECT_EQ(Outcome(client_), Outcome(whole));
    EXPECT_FALSE(installer_->Recover(client_));
}

std::string ObstacleName(const ::testing::TestParamInfo<ObstacleCase>& row) {
    return row.param.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, CutOffObstacleTest,
    ::testing::Values(
        ObstacleCase{"FolderLinkBeforeTheNextRun", Obstacle::FolderLink,
                     Appeared::BeforeTheNextRun},
        ObstacleCase{"FileLinkBeforeTheNextRun", Obstacle::FileLink, Appeared::BeforeTheNextRun},
        ObstacleCase{"MountBeforeTheNextRun", Obstacle::Mount, Appeared::BeforeTheNextRun},
        ObstacleCase{"ImmutableFileBeforeTheNextRun", Obstacle::ImmutableFile,
                     Appeared::BeforeTheNextRun},
        ObstacleCase{"FolderLinkWhileTheJournalRuns", Obstacle::FolderLink,
                     Appeared::WhileTheJournalRuns},
        ObstacleCase{"MountWhileTheJournalRuns", Obstacle::Mount, Appeared::WhileTheJournalRuns},
        ObstacleCase{"ImmutableFileWhileTheJournalRuns", Obstacle::ImmutableFile,
                     Appeared::WhileTheJournalRuns}),
    ObstacleName);

}  // namespace
}  // namespace aw::test
