/*
 * Checks that an immutable or append-only mark on an installed file or its folder makes a change
 * fail with AccessDeniedError before anything is touched, and that the same change goes through
 * once the mark is gone. Each ChangeCase points to two methods of MarkedFiles, one that brings the
 * client folder to its starting state and one that runs the change. Three changes crossed with
 * four marks give twelve runs.
 */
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
    // An append-only file can still grow, so its text speaks of moving or deleting where the
    // immutable one speaks of moving or changing.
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

// Declared ahead because ChangeCase holds pointers to its methods, while the class itself comes
// later.
class MarkedFiles;

// A change of the installed files that a mark stops: how the folder gets to
// where it runs, the change, and the release it leaves.
struct ChangeCase {
    const char* Name;
    void (MarkedFiles::*Prepare)();
    void (MarkedFiles::*Act)();
    const char* Result;
};

// A marked entry of the client folder: a file every change replaces, or its
// folder.
struct MarkCase {
    const char* Name;
    const char* Path;
    Flag Mark;
};

void PrintTo(const ChangeCase& change, std::ostream* out) {
    *out << change.Name;
}

void PrintTo(const MarkCase& mark, std::ostream* out) {
    *out << mark.Name;
}

class MarkedFiles : public JournalTest {
public:
    // Release 2 staged over 1.
    void Staged() {
        // Apply runs twice on the plan_ and download made here, so the refused first run must
        // leave both usable.
        UpdateThrough(1);
        Serve(ReleasesUpTo(2));
        plan_ = Check();
        Download(plan_);
    }
    void Updated() { UpdateThrough(2); }
    void Damaged() {
        UpdateThrough(2);
        // Gives the repair a file to replace, the very one that the marks are put on or above.
        WriteText(client_ + "/data/b.txt", "damaged");
    }

    void Apply() { (void)installer_->Apply(client_, plan_); }
    void Rollback() { (void)installer_->Rollback(client_); }
    void Repair() { (void)installer_->RepairAsync(client_, {}, {}); }

protected:
    const std::string outside_ = temp_ / "outside";
};

class MarkedFilesTest : public MarkedFiles,
                        public ::testing::WithParamInterface<std::tuple<ChangeCase, MarkCase>> {};

TEST_P(MarkedFilesTest, IsRefusedBeforeAnythingChangesAndWorksOnceTheMarkIsGone) {
    const auto [change, mark] = GetParam();
    (this->*change.Prepare)();
    // Lies outside the client folder, so that a change straying there would show in the snapshot.
    WriteText(outside_ + "/sentinel", "the player's");
    const auto files = Files();
    const std::string state = Text(Installer::InstalledPath(client_));
    const auto outside = Snapshot(outside_);
    const std::string marked = client_ + "/" + mark.Path;
    {
        // The mark lasts for this block only; the second run of the change needs it cleared.
        const ImmutableFile flag(marked, mark.Mark);
        if (!flag.IsSet()) {
            GTEST_SKIP() << "this file system or user sets no such mark";
        }

        ExpectThrows<AccessDeniedError>([&] { (this->*change.Act)(); }, Marked(marked, mark.Mark));

        EXPECT_EQ(Files(), files);
        EXPECT_EQ(Text(Installer::InstalledPath(client_)), state);
        // No journal means that the refusal came before the change began, which is why Recover
        // below finds nothing to finish.
        EXPECT_FALSE(FileSystem::EntryExists(Installer::JournalPath(client_)));
    }
    EXPECT_FALSE(installer_->Recover(client_));
    EXPECT_EQ(Snapshot(outside_), outside);

    (this->*change.Act)();

    EXPECT_EQ(Files(), FilesOf(change.Result));
    EXPECT_FALSE(FileSystem::EntryExists(Installer::JournalPath(client_)));
}

std::string CaseName(const ::testing::TestParamInfo<MarkedFilesTest::ParamType>& info) {
    return std::string(std::get<0>(info.param).Name) + std::get<1>(info.param).Name;
}

// Marking "data" matters as much as marking the file: moving b.txt out changes its folder's
// entries, which either mark on the folder forbids.
INSTANTIATE_TEST_SUITE_P(
    Marks, MarkedFilesTest,
    ::testing::Combine(
        ::testing::Values(ChangeCase{"Apply", &MarkedFiles::Staged, &MarkedFiles::Apply, kV2},
                          ChangeCase{"Rollback", &MarkedFiles::Updated, &MarkedFiles::Rollback,
                                     kV1},
                          ChangeCase{"Repair", &MarkedFiles::Damaged, &MarkedFiles::Repair, kV2}),
        ::testing::Values(MarkCase{"ImmutableFile", "data/b.txt", Flag::Immutable},
                          MarkCase{"AppendOnlyFile", "data/b.txt", Flag::AppendOnly},
                          MarkCase{"ImmutableFolder", "data", Flag::Immutable},
                          MarkCase{"AppendOnlyFolder", "data", Flag::AppendOnly})),
    CaseName);

}  // namespace
}  // namespace aw::test
