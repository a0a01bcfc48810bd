#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "JournalFixture.h"
#include "support/ConcurrentFiles.h"
#include "support/ExpectThrows.h"
#include "support/UnreadableFiles.h"
#include "updates/base/Errors.h"

namespace aw::test {
namespace {

const std::string kBig(2'500'000, 'g');  // three chunks of the check's 1 MiB buffers

// A release of six files, two seeds and a link, installed in the client
// folder; an installer that reads nothing from a server.
class CheckFilesTest : public JournalTest {
protected:
    void SetUp() override {
        Serve({.Releases = {{.Version = kV1,
                             .Files = {{"a.txt", "alpha"},
                                       {"b.txt", "beta"},
                                       {"c.txt", "gamma"},
                                       {"d.txt", "delta"},
                                       {"e.txt", "epsilon"},
                                       {"big.bin", kBig},
                                       {"seed.ini", "defaults"},
                                       {"saves/slot", "empty"}},
                             .Links = {{"current", "a.txt"}},
                             .Seeds = {"seed.ini", "saves/slot"}}}});
        installed_ = tree_->Install(client_, kV1);
        log_.clear();
    }

    std::map<std::string, FileEntry> CheckFiles(const ProgressSink& progress = {},
                                                const std::stop_token& cancel = {}) {
        return installer_->CheckFilesAsync(client_, installed_, progress, cancel);
    }

    // The entries of these paths.
    std::map<std::string, FileEntry> Entries(const std::vector<std::string>& paths) const {
        std::map<std::string, FileEntry> entries;
        for (const std::string& path : paths) {
            entries.emplace(path, installed_.Files->at(path));
        }
        return entries;
    }

    InstalledState installed_;
};

TEST_F(CheckFilesTest, AFolderThatMatchesHasNothingToFetchAndSeedsAreNotLookedAt) {
    WriteText(client_ + "/seed.ini", "the player's settings");
    FileSystem::RemoveFile(client_ + "/saves/slot");
    FileSystem::RemoveFile(client_ + "/current");

    EXPECT_EQ(CheckFiles(), (std::map<std::string, FileEntry>{}));

    EXPECT_EQ(log_, std::vector<std::string>{"repair: 6 files checked, 0 to fetch"});
}

TEST_F(CheckFilesTest, MissingChangedAndCutFilesAreBroken) {
    FileSystem::RemoveFile(client_ + "/a.txt");
    WriteText(client_ + "/b.txt", "bEta");
    WriteText(client_ + "/c.txt", "gamma and more");
    FileSystem::RemoveFile(client_ + "/d.txt");
    FileSystem::CreateDirectories(client_ + "/d.txt");
    // Not read at all: its length already differs.
    const UnreadableFiles unreadable(temp_.Path(), {client_ + "/c.txt"});

    EXPECT_EQ(CheckFiles(), Entries({"a.txt", "b.txt", "c.txt", "d.txt"}));

    EXPECT_EQ(log_, std::vector<std::string>{"repair: 6 files checked, 4 to fetch"});
}

TEST_F(CheckFilesTest, UnreadableFilesEndTheCheckNamingThem) {
    WriteText(client_ + "/a.txt", "alphA");
    const std::string held = client_ + "/b.txt";
    std::string message;
    {
        const UnreadableFiles unreadable(temp_.Path(), {held});
        try {
            CheckFiles();
        } catch (const FilesInUseException& error) {
            message = error.what();
        }
    }

    EXPECT_EQ(message,
              UnreadableFiles::ByRights()
                  ? "1 file could not be checked: this user may not read it (b.txt); give this "
                    "user the right to read it, or repair as its owner"
                  : "1 file is in use by another program and could not be checked (b.txt); "
                    "close it and repair again");
    ASSERT_EQ(log_.size(), 1u) << "no count of files checked";
    EXPECT_TRUE(log_[0].starts_with("repair: cannot read b.txt: " + NativePath(held) + ": "))
        << log_[0];
}

TEST_F(CheckFilesTest, FiveUnreadableFilesListTheFirstThree) {
    const std::vector<std::string> names = {"e.txt", "a.txt", "big.bin", "d.txt", "c.txt"};
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back(client_ + "/" + name);
    }
    const UnreadableFiles unreadable(temp_.Path(), paths);

    ExpectThrows<FilesInUseException>(
        [&] { CheckFiles(); },
        UnreadableFiles::ByRights()
            ? "5 files could not be checked: this user may not read them (a.txt, big.bin, c.txt, "
              "\u2026); give this user the right to read them, or repair as their owner"
            : "5 files are in use by another program and could not be checked (a.txt, big.bin, "
              "c.txt, \u2026); close it and repair again");
    EXPECT_EQ(log_.size(), 5u);
}

TEST_F(CheckFilesTest, ProgressCountsFilesAndBytesToTheEnd) {
    FileSystem::RemoveFile(client_ + "/c.txt");
    std::mutex lock;
    std::vector<InstallProgress> samples;
    const std::int64_t total = 5 + 4 + 5 + 5 + 7 + static_cast<std::int64_t>(kBig.size());

    CheckFiles([&](const InstallProgress& sample) {
        const std::lock_guard guard(lock);
        samples.push_back(sample);
    });

    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.front(),
              (InstallProgress{InstallPhase::Checking, 0, total, std::nullopt, 0, 0, 0, 6}));
    std::set<std::int32_t> files;
    std::vector<std::int64_t> big_chunks;
    for (const InstallProgress& sample : samples) {
        EXPECT_EQ(sample.Phase, InstallPhase::Checking);
        EXPECT_LE(sample.Done, sample.Total);
        EXPECT_LE(sample.FileDone, sample.FileTotal);
        EXPECT_EQ(sample.FilesTotal, 6);
        files.insert(sample.Files);
        if (sample.File == "big.bin") {
            big_chunks.push_back(sample.FileDone);
        }
    }
    EXPECT_EQ(files, (std::set<std::int32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(big_chunks, (std::vector<std::int64_t>{1 << 20, 2 << 20, 2'500'000, 2'500'000}));
    EXPECT_TRUE(std::ranges::any_of(samples, [&](const InstallProgress& sample) {
        return sample.Done == total && sample.Files == 6;
    }));
    EXPECT_TRUE(std::ranges::any_of(samples, [](const InstallProgress& sample) {
        return sample.File == "c.txt" && sample.FileDone == 5 && sample.FileTotal == 5;
    })) << "a missing file counts in full";
}

TEST_F(CheckFilesTest, ACancelledCheckEndsInTheCancellation) {
    std::stop_source cancel;
    cancel.request_stop();
    EXPECT_THROW(CheckFiles({}, cancel.get_token()), OperationCancelledError);

    std::stop_source during;
    EXPECT_THROW(
        CheckFiles([&](const InstallProgress&) { during.request_stop(); }, during.get_token()),
        OperationCancelledError);

    // Stopped as the last file is done: every file was checked, yet the
    // caller asked to stop and must not go on to fetch.
    std::stop_source at_end;
    EXPECT_THROW(CheckFiles(
                     [&](const InstallProgress& sample) {
                         if (sample.Files == sample.FilesTotal) {
                             at_end.request_stop();
                         }
                     },
                     at_end.get_token()),
                 OperationCancelledError);
    EXPECT_TRUE(log_.empty());
}

TEST_F(CheckFilesTest, AtMostFourFilesAreReadAtOnce) {
    for (const char* name : {"f1", "f2", "f3", "f4", "f5", "f6"}) {
        WriteText(client_ + "/" + name, kBig);
        installed_.Files->emplace(name, installed_.Files->at("big.bin"));
    }
    for (const auto& [parallelism, wanted] : {std::pair{8, 4u}, {1, 1u}, {0, 1u}}) {
        installer_ = std::make_unique<Installer>(
            std::make_shared<HttpSource>(*Url::Parse("http://127.0.0.1:1/")), "linux-x64",
            std::nullopt, LogSink(), parallelism);
        ConcurrentFiles concurrency(InstallPhase::Checking, wanted);

        CheckFiles(std::ref(concurrency));

        EXPECT_EQ(concurrency.Most(), wanted) << parallelism;
        EXPECT_EQ(concurrency.Threads(), wanted) << parallelism;
    }
}

}  // namespace
}  // namespace aw::test
