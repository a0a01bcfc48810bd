#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "JournalFixture.h"
#include "support/ChildProcess.h"
#include "support/ProgramKill.h"
#include "support/SymbolicLinks.h"
#include "support/TestPrograms.h"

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

private:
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

}  // namespace
}  // namespace aw::test
