/*
 * Checks LogFile on real files in a temporary folder: the form of a line, the move of a full log
 * to the older part ".1", and what happens when a line cannot be written. A fixed clock gives each
 * line the same stamp, so whole file contents can be compared. Write looks at the size before it
 * appends, moves the file away if it is above the limit, and reports no failure to its caller.
 */
#include "core/LogFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/FileText.h"
#include "support/TempDir.h"
#include "support/Times.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

constexpr std::string_view kStamp = "2024-05-17 10:30:00.250 +02:00 ";

DateTimeOffset FixedTime() {
    return test::At(2024, 5, 17, 10, 30, 0, 250, 120);
}

class LogFileTest : public ::testing::Test {
protected:
    // Small enough to fill with a single write. The limit is checked before a line is added, so a
    // file can end up larger.
    static constexpr std::int64_t kMaxBytes = 100;

    test::TempDir dir_;
    std::string path_ = dir_ / "launcher.log";
    // The platform is a parameter, so both line ends can be tested on one system.
    LogFile log_{path_, kMaxBytes, FixedTime, "linux-x64"};
};

TEST_F(LogFileTest, AppendsTimestampedLinesWithThePlatformsLineEnd) {
    log_.Write("launcher 1.0.5 (linux-x64) started");
    // An empty message still makes a line: the stamp with its trailing space, then the line end.
    log_.Write("");
    EXPECT_EQ(test::ReadText(path_), std::string(kStamp) + "launcher 1.0.5 (linux-x64) started\n" +
                                         std::string(kStamp) + "\n");

    LogFile windows(dir_ / "windows.log", kMaxBytes, FixedTime, "win-x64");
    windows.Write("caf\xC3\xA9");
    EXPECT_EQ(test::ReadText(dir_ / "windows.log"), std::string(kStamp) + "caf\xC3\xA9\r\n");
}

TEST_F(LogFileTest, AFileOfExactlyMaxBytesStays) {
    // At exactly 100 bytes the file is not yet over the limit, so the line is added and leaves it
    // at 136 bytes: 31 for the stamp and 5 for the text with its line end.
    FileSystem::WriteAllBytes(path_, ToBytes(std::string(kMaxBytes, 'x')));
    log_.Write("next");
    EXPECT_EQ(test::ReadText(path_), std::string(kMaxBytes, 'x') + std::string(kStamp) + "next\n");
    EXPECT_FALSE(FileSystem::EntryExists(path_ + ".1"));
}

TEST_F(LogFileTest, AFileAboveMaxBytesReplacesTheOlderPartBeforeTheLine) {
    FileSystem::WriteAllBytes(path_ + ".1", ToBytes("older part\n"));
    // One byte over the limit is enough. The full file takes the place of the older part, whose
    // text is lost, and the line opens a new file.
    FileSystem::WriteAllBytes(path_, ToBytes(std::string(kMaxBytes + 1, 'x')));
    log_.Write("next");
    EXPECT_EQ(test::ReadText(path_ + ".1"), std::string(kMaxBytes + 1, 'x'));
    EXPECT_EQ(test::ReadText(path_), std::string(kStamp) + "next\n");
}

TEST_F(LogFileTest, ALineTheDiskRefusesIsLostQuietly) {
    // The log does not create its folder, so the line is lost and the folder stays absent.
    LogFile no_folder(dir_ / "missing/launcher.log", kMaxBytes, FixedTime, "linux-x64");
    EXPECT_NO_THROW(no_folder.Write("lost"));
    EXPECT_FALSE(FileSystem::EntryExists(dir_ / "missing"));

    // A folder in the log's place cannot be opened for writing, and it must survive the attempt.
    FileSystem::CreateDirectories(path_);
    EXPECT_NO_THROW(log_.Write("lost"));
    EXPECT_TRUE(FileSystem::DirectoryExists(path_));
}

// Links that another user plants at the log's names, to a file of theirs or
// to a name of theirs that does not exist yet.
TEST_F(LogFileTest, APlantedLinkIsNeverWrittenThrough) {
    struct Case {
        const char* name;
        std::string_view link;  // launcher.log or launcher.log.1
        bool dangling;
        std::int64_t log_bytes;  // of a launcher.log already there, -1 for none
        // What launcher.log holds afterwards; none when the line was lost and
        // the link is still there.
        std::optional<std::string> log;
    };
    const std::string line = std::string(kStamp) + "next\n";
    const Case cases[] = {
        {"link at the log", "launcher.log", false, -1, std::nullopt},
        {"dangling link at the log", "launcher.log", true, -1, std::nullopt},
        {"link at the older part", "launcher.log.1", false, kMaxBytes + 1, line},
        {"dangling link at the older part", "launcher.log.1", true, kMaxBytes + 1, line},
    };
    const std::string theirs = dir_ / "outside/theirs";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts from an empty folder while log_ lives on, which works because Write
        // goes by the path each time and does not depend on the earlier file.
        FileSystem::RemoveTree(dir_.Path());
        FileSystem::CreateDirectories(dir_ / "outside");
        if (!test.dangling) {
            FileSystem::WriteAllBytes(theirs, ToBytes("theirs"));
        }
        // A log above the limit makes Write move it to the older part, which is how the links at
        // ".1" come into play.
        if (test.log_bytes >= 0) {
            FileSystem::WriteAllBytes(path_, ToBytes(std::string(test.log_bytes, 'x')));
        }
        FileSystem::CreateSymlink(theirs, dir_ / std::string(test.link));
        // Without a real link the cases would prove nothing, so the test ends here as skipped.
        if (!FileSystem::ReadLink(dir_ / std::string(test.link))) {
            GTEST_SKIP() << "the system made no symbolic link (Wine's CreateSymbolicLinkW): "
                            "links are left to a real Windows";
        }

        EXPECT_NO_THROW(log_.Write("next"));

        // For a dangling link, writing through it would create the target, so the folder outside
        // has to stay empty.
        EXPECT_EQ(FileSystem::ListEntries(dir_ / "outside"),
                  test.dangling ? std::vector<std::string>{} : std::vector<std::string>{"theirs"});
        if (!test.dangling) {
            EXPECT_EQ(test::ReadText(theirs), "theirs");
        }
        if (test.log) {
            EXPECT_EQ(test::ReadText(path_), *test.log);
            EXPECT_EQ(test::ReadText(path_ + ".1"), std::string(test.log_bytes, 'x'));
            // The move replaced the link itself, so ".1" is now a plain file with the old log's
            // bytes. Following the link would have put those bytes into the target.
            EXPECT_EQ(FileSystem::ReadLink(path_ + ".1"), std::nullopt);
        } else {
            EXPECT_EQ(FileSystem::ReadLink(path_), theirs);
        }
    }
}

TEST_F(LogFileTest, ConcurrentWritersKeepEveryLineWhole) {
    constexpr int kThreads = 8;
    constexpr int kLines = 100;
    // Uses its own limit of 1 MiB, as the fixture's 100 bytes would move lines away. The 800 lines
    // take at most 48 bytes each, or 38400 in all.
    LogFile log(path_, 1 << 20, FixedTime, "linux-x64");
    {
        // The block ends the threads' lifetime: the jthread destructors join, so the file is
        // complete before it is read.
        std::vector<std::jthread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([&log, t] {
                for (int i = 0; i < kLines; ++i) {
                    log.Write("writer " + std::to_string(t) + " line " + std::to_string(i));
                }
            });
        }
    }
    const std::string text = test::ReadText(path_);
    std::vector<int> next(kThreads, 0);
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
        const std::string_view line = std::string_view(text).substr(from, end - from);
        ASSERT_TRUE(line.starts_with(kStamp)) << line;
        const std::string body(line.substr(kStamp.size()));
        // "writer " is seven characters long, so index 7 is the writer's number, a single digit
        // with eight threads.
        const int writer = body[7] - '0';
        // Lines of different writers may interleave freely, but those of one writer must appear in
        // the order it wrote them.
        ASSERT_EQ(body,
                  "writer " + std::to_string(writer) + " line " + std::to_string(next[writer]++));
    }
    // The last line end is also the end of the text, so no partial line is left over.
    EXPECT_EQ(from, text.size());
    EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}

}  // namespace
}  // namespace aw
