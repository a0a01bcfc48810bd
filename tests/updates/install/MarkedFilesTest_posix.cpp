#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

#include "JournalFixture.h"
#include "support/ExpectThrows.h"
#include "support/ImmutableFile.h"
#include "updates/base/Errors.h"

namespace aw::test {
namespace {

using Flag = ImmutableFile::Flag;

// The refusal for an entry that carries `flag`.
std::string Marked(const std::string& full, Flag flag) {
    return flag == Flag::Immutable
               ? full +
                     " is marked immutable (chattr +i), which stops any program from moving or "
                     "changing it, so nothing was changed: clear the mark with chattr -i as "
                     "root, then try again"
               : full +
                     " is marked append-only (chattr +a), which stops any program from moving "
                     "or deleting it, so nothing was changed: clear the mark with chattr -a as "
                     "root, then try again";
}

// The changes of the installed files that a mark stops.
enum class Change { Apply, Rollback, Repair };

// A marked entry of the client folder: a file every change replaces, or its
// folder.
struct MarkCase {
    const char* Name;
    const char* Path;
    Flag Mark;
};

void PrintTo(Change change, std::ostream* out) {
    static const char* const kNames[] = {"Apply", "Rollback", "Repair"};
    *out << kNames[static_cast<int>(change)];
}

void PrintTo(const MarkCase& mark, std::ostream* out) {
    *out << mark.Name;
}

class MarkedFilesTest : public JournalTest,
                        public ::testing::WithParamInterface<std::tuple<Change, MarkCase>> {
protected:
    // Brings the folder to where the change runs: release 2 staged over 1,
    // installed over 1, or installed with a damaged file.
    void Prepare(Change change) {
        UpdateThrough(change == Change::Apply ? 1 : 2);
        if (change == Change::Apply) {
            Serve(ReleasesUpTo(2));
            plan_ = Check();
            Download(plan_);
        }
        if (change == Change::Repair) {
            WriteText(client_ + "/data/b.txt", "damaged");
        }
    }

    void Act(Change change) {
        switch (change) {
            case Change::Apply:
                (void)installer_->Apply(client_, plan_);
                break;
            case Change::Rollback:
                (void)installer_->Rollback(client_);
                break;
            case Change::Repair:
                (void)installer_->RepairAsync(client_, {}, {});
                break;
        }
    }

    const std::string outside_ = temp_ / "outside";
};

TEST_P(MarkedFilesTest, IsRefusedBeforeAnythingChangesAndWorksOnceTheMarkIsGone) {
    const auto [change, mark] = GetParam();
    Prepare(change);
    WriteText(outside_ + "/sentinel", "the player's");
    const auto files = Files();
    const std::string state = Text(Installer::InstalledPath(client_));
    const auto outside = Snapshot(outside_);
    const std::string marked = client_ + "/" + mark.Path;
    {
        const ImmutableFile flag(marked, mark.Mark);
        if (!flag.IsSet()) {
            GTEST_SKIP() << "this file system or user sets no such mark";
        }

        ExpectThrows<AccessDeniedError>([&] { Act(change); }, Marked(marked, mark.Mark));

        EXPECT_EQ(Files(), files);
        EXPECT_EQ(Text(Installer::InstalledPath(client_)), state);
        EXPECT_FALSE(FileSystem::EntryExists(Installer::JournalPath(client_)));
    }
    EXPECT_FALSE(installer_->Recover(client_));
    EXPECT_EQ(Snapshot(outside_), outside);

    Act(change);

    EXPECT_EQ(Files(), FilesOf(change == Change::Rollback ? kV1 : kV2));
    EXPECT_FALSE(FileSystem::EntryExists(Installer::JournalPath(client_)));
}

std::string CaseName(const ::testing::TestParamInfo<MarkedFilesTest::ParamType>& info) {
    return ::testing::PrintToString(std::get<0>(info.param)) + std::get<1>(info.param).Name;
}

INSTANTIATE_TEST_SUITE_P(
    Marks, MarkedFilesTest,
    ::testing::Combine(::testing::Values(Change::Apply, Change::Rollback, Change::Repair),
                       ::testing::Values(MarkCase{"ImmutableFile", "data/b.txt", Flag::Immutable},
                                         MarkCase{"AppendOnlyFile", "data/b.txt", Flag::AppendOnly},
                                         MarkCase{"ImmutableFolder", "data", Flag::Immutable},
                                         MarkCase{"AppendOnlyFolder", "data", Flag::AppendOnly})),
    CaseName);

}  // namespace
}  // namespace aw::test
