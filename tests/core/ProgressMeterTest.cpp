/*
 * Checks how ProgressMeter merges reported samples into the one that Read returns. Within one
 * phase and total the counts can only rise, while the remembered file follows rules of its own: it
 * outlasts a new total and samples that name no file, and is forgotten on a new phase or a Reset.
 * The last test reports and reads from several threads at once.
 */
#include "core/ProgressMeter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace aw {
namespace {

InstallProgress Sample(InstallPhase phase, std::int64_t done, std::int64_t total,
                       std::optional<std::string> file = std::nullopt, std::int64_t file_done = 0,
                       std::int64_t file_total = 0, std::int32_t files = 0,
                       std::int32_t files_total = 0) {
    // Fills the members by position, so the arguments must follow the order in which
    // InstallProgress declares them.
    return {phase, done, total, std::move(file), file_done, file_total, files, files_total};
}

TEST(ProgressMeterTest, NothingToReadBeforeTheFirstReportAndAfterReset) {
    ProgressMeter meter;
    EXPECT_EQ(meter.Read(), std::nullopt);
    meter.Report(Sample(InstallPhase::Downloading, 1, 2, "a"));
    meter.Reset();
    EXPECT_EQ(meter.Read(), std::nullopt);
    // Reset also forgets the file.
    meter.Report(Sample(InstallPhase::Downloading, 1, 2));
    EXPECT_EQ(meter.Read(), Sample(InstallPhase::Downloading, 1, 2));
}

TEST(ProgressMeterTest, CountsNeverGoBackWithinOnePhaseAndTotal) {
    ProgressMeter meter;
    meter.Report(Sample(InstallPhase::Checking, 300, 1000, "a", 3, 9, 7, 20));
    // An older sample arriving late: Done stays at 300 and Files at 7, but the file's own 1 of 5
    // and the total of 21 files are taken over, though lower or newer.
    meter.Report(Sample(InstallPhase::Checking, 200, 1000, "b", 1, 5, 6, 21));
    // Done and Files keep their highs; the rest, the file among it, is the newest.
    EXPECT_EQ(meter.Read(), Sample(InstallPhase::Checking, 300, 1000, "b", 1, 5, 7, 21));
}

TEST(ProgressMeterTest, ANewTotalInTheSamePhaseStartsAfresh) {
    ProgressMeter meter;
    meter.Report(Sample(InstallPhase::Downloading, 300, 1000, "a", 3, 9, 7, 20));
    // With a new total, 100 and 2 replace the higher 300 and 7. The phase is the same, so the file
    // "a" stays with its 3 of 9.
    meter.Report(Sample(InstallPhase::Downloading, 100, 2000, std::nullopt, 0, 0, 2, 20));
    EXPECT_EQ(meter.Read(), Sample(InstallPhase::Downloading, 100, 2000, "a", 3, 9, 2, 20));
}

TEST(ProgressMeterTest, APhaseChangeForgetsTheFileUntilASampleNamesOne) {
    ProgressMeter meter;
    meter.Report(Sample(InstallPhase::Downloading, 500, 1000, "a", 5, 10));
    // This sample carries file counts but no name. They are dropped along with the old file, so
    // Read gives 0 of 0 and not 4 of 4.
    meter.Report(Sample(InstallPhase::Applying, 0, 1000, std::nullopt, 4, 4));
    EXPECT_EQ(meter.Read(), Sample(InstallPhase::Applying, 0, 1000));
    meter.Report(Sample(InstallPhase::Applying, 10, 1000, "b", 1, 2));
    EXPECT_EQ(meter.Read(), Sample(InstallPhase::Applying, 10, 1000, "b", 1, 2));
}

TEST(ProgressMeterTest, ASampleWithoutAFileKeepsTheRememberedOne) {
    ProgressMeter meter;
    meter.Report(Sample(InstallPhase::Downloading, 5, 100, "a", 5, 10));
    // The name and its counts are kept as a unit: the sample's default 0 of 0 does not overwrite 5
    // of 10.
    meter.Report(Sample(InstallPhase::Downloading, 100, 100));
    EXPECT_EQ(meter.Read(), Sample(InstallPhase::Downloading, 100, 100, "a", 5, 10));
}

TEST(ProgressMeterTest, ParallelReportersLeaveTheHighestCount) {
    ProgressMeter meter;
    constexpr int kThreads = 4;
    constexpr int kReports = 2000;
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < kThreads; ++t) {
            workers.emplace_back([&meter, t] {
                for (int i = 0; i < kReports; ++i) {
                    meter.Report(Sample(InstallPhase::Downloading, i * kThreads + t, 1 << 20,
                                        "file-" + std::to_string(t), i, kReports));
                    // A value must be present, since this thread has already reported at least
                    // once.
                    ASSERT_TRUE(meter.Read().has_value());
                }
            });
        }
    }
    const auto shown = meter.Read();
    ASSERT_TRUE(shown);
    // The highest count is 1999 * 4 + 3 = 7999, whichever thread reported last.
    EXPECT_EQ(shown->Done, kReports * kThreads - 1);
    // The file's count is the newest, not the highest. It is still certain, because the last
    // report overall is the final one of some thread, and each thread ends with 1999.
    EXPECT_EQ(shown->FileDone, kReports - 1);
}

}  // namespace
}  // namespace aw
