/*
 * Checks the small JSON files that an installer keeps in a client's .aw folder: the installed
 * state, the journal of a running change and the skip list. Values are written with Format::Write,
 * put on disk either plainly or through WriteAtomic, and read back by the Installer's readers,
 * which must return equal values, nothing for a missing file, or an error naming the file and the
 * member at fault. RollbackTarget builds on the installed state and the backup folder, so it is
 * tested on the same files. The last test covers the text form of the records and touches no disk.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ExpectThrows.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "updates/base/DateTimeText.h"
#include "updates/base/Errors.h"
#include "updates/format/FormatJson.h"
#include "updates/format/LoginFile.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"

namespace aw::test {
namespace {

// Parentheses matter here: they give 64 times the letter d, the length of a SHA-256 in hex, while
// braces would make a string of two characters.
const std::string kHash(64, 'd');

// A complete state with one ordinary file and one link, so that a round trip covers both kinds of
// entry. The link has size 0, an empty hash and "game" as its target. Without an argument there is
// no previous release, as after a first install.
InstalledState State(std::optional<std::string> previous = std::nullopt) {
    FileMap files;
    files.emplace("bin/game",
                  FileEntry{10, kHash, 7, std::nullopt, true, std::nullopt, std::nullopt});
    files.emplace("bin/current",
                  FileEntry{0, "", 0, std::nullopt, std::nullopt, "game", std::nullopt});
    return {1,
            "2024.5.17.1",
            4,
            "linux-x64",
            *DateTimeText::Parse("2024-05-17T08:30:00+00:00"),
            files,
            std::move(previous)};
}

// A journal as an update writes it, with one step of each kind used here. From and Skip stay
// absent; the round-trip test fills them in to make a rollback's journal. The paths are only text
// and are never opened.
Journal UpdateJournal() {
    return {1,
            "update",
            std::nullopt,
            "2024.5.17.1",
            "/c/.aw/staging/2024.5.17.1/files",
            "/c/.aw/backup/before-install",
            std::vector<JournalStep>{{"install", "bin/game", std::nullopt},
                                     {"link", "bin/current", "game"}},
            State(),
            std::nullopt};
}

// The client folder is only a path at first, so a test that writes nothing sees a client that does
// not exist.
class StateFilesTest : public ::testing::Test {
protected:
    // Creates the parent folders first, so a test can write straight into .aw of a client that is
    // not there yet.
    void Write(const std::string& path, std::string_view text) const {
        FileSystem::CreateDirectories(FileSystem::Parent(path));
        FileSystem::WriteAllBytes(path, AsBytes(text));
    }

    std::string Text(const std::string& path) const { return ReadText(path); }

    // Must stay above client_, whose initial value is built from it; members are initialised in
    // the order they are declared.
    TempDir temp_;
    const std::string client_ = temp_ / "client";
};

TEST_F(StateFilesTest, PathsLieInTheStateFolder) {
    // Only the part below the client folder goes through NativePath: the caller's own spelling of
    // the folder is kept as given.
    EXPECT_EQ(Installer::InstalledPath("/g/client"),
              "/g/client" + NativePath("/.aw/installed.json"));
    EXPECT_EQ(Installer::JournalPath("/g/client"), "/g/client" + NativePath("/.aw/journal.json"));
    EXPECT_EQ(Installer::SkipPath("/g/client"), "/g/client" + NativePath("/.aw/skip.json"));
    EXPECT_EQ(Installer::StagingRoot("/g/client"), "/g/client" + NativePath("/.aw/staging"));
    // A client path that already ends in a slash gets no second one.
    EXPECT_EQ(Installer::BackupRoot("/g/client/"), "/g/client/" + NativePath(".aw/backup"));
}

// Not even the client folder exists here. That is the normal case before a first install, so the
// readers answer with nothing or an empty list and do not throw.
TEST_F(StateFilesTest, MissingFilesReadAsNothing) {
    EXPECT_EQ(Installer::ReadInstalled(client_), std::nullopt);
    EXPECT_EQ(Installer::ReadJournal(client_), std::nullopt);
    EXPECT_EQ(Installer::ReadSkipped(client_), std::vector<std::string>());
    EXPECT_EQ(Installer::RollbackTarget(client_), std::nullopt);
}

TEST_F(StateFilesTest, StatesRoundTripThroughAtomicWrites) {
    // The state folder is made first, because the new text is placed beside the file it replaces.
    FileSystem::CreateDirectories(client_ + "/.aw");
    const std::string path = Installer::InstalledPath(client_);
    // The second state overwrites the first in the same file, so this covers both a new file and a
    // replacement.
    for (const InstalledState& state : {State(), State("2024.5.16.1")}) {
        Installer::WriteAtomic(path, Format::Write(state));
        EXPECT_EQ(Installer::ReadInstalled(client_), state);
        // The temporary file must be gone once the write is done.
        EXPECT_FALSE(FileSystem::EntryExists(path + ".new"));
    }
    Installer::WriteAtomic(path, Format::Write(State()));
    // An absent member is left out altogether and not written as null. The file held a state with
    // a previous release just before, so this also shows that nothing of the old text remains.
    EXPECT_EQ(Text(path).find("previous"), std::string::npos);
    EXPECT_NE(Text(path).find("\"link\": \"game\""), std::string::npos);
}

TEST_F(StateFilesTest, JournalsAndSkipListsRoundTrip) {
    // Starts from the update's journal and sets the members in which a rollback's differs, so both
    // optional ones are read back with a value too.
    Journal rollback = UpdateJournal();
    rollback.Kind = "rollback";
    rollback.From = "2024.5.18.1";
    rollback.Skip = std::vector<std::string>{"2024.5.19.1", "2024.5.18.1"};
    for (const Journal& journal : {UpdateJournal(), rollback}) {
        Write(Installer::JournalPath(client_), AsText(Format::Write(journal)));
        EXPECT_EQ(Installer::ReadJournal(client_), journal);
    }
    const std::string update = std::string(AsText(Format::Write(UpdateJournal())));
    // An update has neither member, and its journal must not mention them.
    EXPECT_EQ(update.find("\"skip\""), std::string::npos);
    EXPECT_EQ(update.find("\"from\""), std::string::npos);

    // The skip list is a bare array without a schema or an enclosing object, and its order is
    // kept.
    Write(Installer::SkipPath(client_), "[\"2024.5.19.1\", \"2024.5.18.1\"]");
    EXPECT_EQ(Installer::ReadSkipped(client_),
              (std::vector<std::string>{"2024.5.19.1", "2024.5.18.1"}));
}

// The schema number is kept but not checked, so a file from a launcher with another schema stays
// readable as long as the required members are there. The text also lacks a serial and an install
// time, which are therefore not required.
TEST_F(StateFilesTest, AnotherSchemaIsReadLikeOne) {
    Write(Installer::InstalledPath(client_),
          R"({"schema": 7, "version": "1.1.1.1", "platform": "linux-x64", "files": {}})");
    EXPECT_EQ(Installer::ReadInstalled(client_)->Schema, 7);
}

// Broken text is an error, unlike a missing file: taking it for "nothing installed" would hide the
// damage. The messages give the JSON path, with $ for the root, and a position that counts from 1.
TEST_F(StateFilesTest, FilesThatDoNotParseAreInvalidData) {
    Write(Installer::InstalledPath(client_), "{");
    // The brace is byte 1, so the missing member name is reported at byte 2.
    ExpectThrows<InvalidDataError>(
        [&] { Installer::ReadInstalled(client_); },
        "not a valid InstalledState: expected a member name in double quotes at $ "
        "(line 1, byte 2)");
    Write(Installer::JournalPath(client_), "[]");
    ExpectThrows<InvalidDataError>(
        [&] { Installer::ReadJournal(client_); },
        "not a valid Journal: expected an object, found an array at $ (line 1, byte 1)");
    // The null is the second element, hence index 1 counted from 0, and it starts at byte 7, after
    // the bracket, the three bytes of "a" in its quotes, the comma and the space.
    Write(Installer::SkipPath(client_), R"(["a", null])");
    ExpectThrows<InvalidDataError>(
        [&] { Installer::ReadSkipped(client_); },
        "not a valid List`1: expected a string, found null at $[1] (line 1, byte 7)");
}

// One table row: a text that parses but is not complete, and the member that the error must name.
struct Incomplete {
    std::string Json;
    std::string Member;
};

// GoogleTest finds this through the parameter's namespace and shows the JSON in its output, where
// it would otherwise print the raw bytes of the struct.
void PrintTo(const Incomplete& c, std::ostream* out) {
    *out << c.Json;
}

class IncompleteInstalledTest : public StateFilesTest,
                                public ::testing::WithParamInterface<Incomplete> {};

TEST_P(IncompleteInstalledTest, IsRefusedNamingTheFileAndTheMember) {
    const std::string path = Installer::InstalledPath(client_);
    Write(path, GetParam().Json);
    // The message names the path as well, since the same members occur in more than one of these
    // files.
    ExpectThrows<InvalidDataError>([&] { Installer::ReadInstalled(client_); },
                                   path + " lacks \"" + GetParam().Member + "\"");
    // RollbackTarget reads the same file and must pass the error on; answering that there is no
    // target would hide a damaged state.
    ExpectThrows<InvalidDataError>([&] { Installer::RollbackTarget(client_); },
                                   path + " lacks \"" + GetParam().Member + "\"");
}

// A member counts as lacking when it is absent, when it is null, and for the version also when it
// is an empty string. An empty files object is accepted, so the rows for other members use one.
INSTANTIATE_TEST_SUITE_P(
    Members, IncompleteInstalledTest,
    ::testing::Values(
        Incomplete{R"({"version": "1.1.1.1", "platform": "linux-x64"})", "files"},
        Incomplete{R"({"version": "1.1.1.1", "platform": "linux-x64", "files": null})", "files"},
        Incomplete{R"({"platform": "linux-x64", "files": {}})", "version"},
        Incomplete{R"({"version": "", "platform": "linux-x64", "files": {}})", "version"},
        Incomplete{R"({"version": "1.1.1.1", "files": {}})", "platform"}));

class IncompleteJournalTest : public StateFilesTest,
                              public ::testing::WithParamInterface<Incomplete> {};

// A fragment without outer braces: each row puts it after a comma and adds the closing brace
// itself. Its state is complete, so the only member lacking is the one the row leaves out.
const std::string kState =
    R"("state": {"version": "1.1.1.1", "platform": "linux-x64", "files": {}})";

TEST_P(IncompleteJournalTest, IsRefusedNamingTheFileAndTheMember) {
    const std::string path = Installer::JournalPath(client_);
    Write(path, GetParam().Json);
    ExpectThrows<InvalidDataError>([&] { Installer::ReadJournal(client_); },
                                   path + " lacks \"" + GetParam().Member + "\"");
}

// Each row drops one required member. From and skip are missing throughout without being reported,
// because they are optional. The last two rows drop a member inside the state, which the error
// names with a dotted path such as state.files.
INSTANTIATE_TEST_SUITE_P(
    Members, IncompleteJournalTest,
    ::testing::Values(
        Incomplete{R"({"to": "1", "source": "s", "backup": "b", "steps": [], )" + kState + "}",
                   "kind"},
        Incomplete{
            R"({"kind": "update", "source": "s", "backup": "b", "steps": [], )" + kState + "}",
            "to"},
        Incomplete{R"({"kind": "update", "to": "1", "backup": "b", "steps": [], )" + kState + "}",
                   "source"},
        Incomplete{R"({"kind": "update", "to": "1", "source": "s", "steps": [], )" + kState + "}",
                   "backup"},
        Incomplete{R"({"kind": "update", "to": "1", "source": "s", "backup": "b", )" + kState + "}",
                   "steps"},
        Incomplete{R"({"kind": "update", "to": "1", "source": "s", "backup": "b", "steps": []})",
                   "state"},
        Incomplete{R"({"kind": "update", "to": "1", "source": "s", "backup": "b", "steps": [],
                       "state": {"version": "1.1.1.1", "platform": "linux-x64"}})",
                   "state.files"},
        Incomplete{R"({"kind": "update", "to": "1", "source": "s", "backup": "b", "steps": [],
                       "state": {"platform": "linux-x64", "files": {}}})",
                   "state.version"}));

TEST_F(StateFilesTest, AVersionThatIsNoReleaseVersionIsRefused) {
    // It names folders under ".aw" that files are moved into and deleted from.
    const std::string installed = Installer::InstalledPath(client_);
    // The file is complete and parses well, so the form of the version is the only reason left to
    // refuse it.
    Write(installed, R"({"version": "../../x", "platform": "linux-x64", "files": {}})");
    ExpectThrows<InvalidDataError>([&] { Installer::ReadInstalled(client_); },
                                   installed + ": version \"../../x\" is not a release version");
    const std::string journal = Installer::JournalPath(client_);
    // The same rule holds for the state inside a journal: "1.1" has two parts where a release
    // version has four, and the message names it by its dotted path.
    Write(journal, R"({"kind": "update", "to": "1", "source": "s", "backup": "b", "steps": [],
                       "state": {"version": "1.1", "platform": "linux-x64", "files": {}}})");
    ExpectThrows<InvalidDataError>([&] { Installer::ReadJournal(client_); },
                                   journal + ": state.version \"1.1\" is not a release version");
}

// Builds up the conditions one at a time: a previous release must be recorded, its backup must
// exist, and the backup must hold installed.json as a file. Only with all three is there a target.
TEST_F(StateFilesTest, TheRollbackTargetNeedsThePreviousReleasesBackup) {
    FileSystem::CreateDirectories(client_ + "/.aw");
    Installer::WriteAtomic(Installer::InstalledPath(client_), Format::Write(State()));
    EXPECT_EQ(Installer::RollbackTarget(client_), std::nullopt);

    Installer::WriteAtomic(Installer::InstalledPath(client_), Format::Write(State("2024.5.16.1")));
    EXPECT_EQ(Installer::RollbackTarget(client_), std::nullopt);

    const std::string backup = Installer::BackupRoot(client_) + "/2024.5.16.1";
    // This makes a folder with the file's name, so a check that merely asks whether the entry
    // exists would be fooled.
    FileSystem::CreateDirectories(backup + "/installed.json");
    EXPECT_EQ(Installer::RollbackTarget(client_), std::nullopt);

    // The folder has to go before a file can take the same name.
    FileSystem::RemoveTree(backup);
    // An empty object would be refused as an installed state for lacking its members. It is enough
    // here, so finding the target looks only for the file and does not read it.
    Write(backup + "/installed.json", "{}");
    EXPECT_EQ(Installer::RollbackTarget(client_), "2024.5.16.1");
}

TEST_F(StateFilesTest, WriteAtomicReplacesAWholeFileAndAnyLeftoverNewFile) {
    const std::string path = temp_ / "state.json";
    // The old text is longer than the new one, so a write that did not replace the whole file
    // would leave its tail behind.
    Write(path, "old and longer content");
    // A crash between writing the new file and moving it into place leaves this behind; it must
    // not block or leak into the next write.
    Write(path + ".new", "a leftover of a crash");

    Installer::WriteAtomic(path, AsBytes("new"));

    EXPECT_EQ(Text(path), "new");
    EXPECT_FALSE(FileSystem::EntryExists(path + ".new"));
}

TEST(StateTextTest, RecordsPrintTheirMembersInOrder) {
    // An absent value prints as nothing between "= " and " }", which gives the two spaces after
    // "Previous =". Maps and lists print only their number of entries.
    EXPECT_EQ(
        ToString(State()),
        "InstalledState { Schema = 1, Version = 2024.5.17.1, Serial = 4, Platform = linux-x64, "
        "Installed = 2024-05-17T08:30:00+00:00, Files = [2 entries], Previous =  }");
    EXPECT_EQ(ToString(UpdateJournal()),
              "Journal { Schema = 1, Kind = update, From = , To = 2024.5.17.1, "
              "Source = /c/.aw/staging/2024.5.17.1/files, Backup = /c/.aw/backup/before-install, "
              "Steps = [2 entries], State = " +
                  ToString(State()) + ", Skip =  }");
    EXPECT_EQ(ToString(JournalStep{"link", "bin/current", "game"}),
              "JournalStep { Op = link, Path = bin/current, Link = game }");
    EXPECT_EQ(ToString(JournalStep{"install", "a", std::nullopt}),
              "JournalStep { Op = install, Path = a, Link =  }");
    // Steps and State print as empty here and not as "[0 entries]", since in a default journal
    // they are absent, which is different from an empty list.
    EXPECT_EQ(ToString(Journal{}),
              "Journal { Schema = 0, Kind = , From = , To = , Source = , Backup = , Steps = , "
              "State = , Skip =  }");
    // A single element reads "1 entry", not "1 entries".
    EXPECT_EQ(ToString(LoginFile{1, 9, std::map<std::string, LoginValues>{{"1", {"b", "h"}}}}),
              "LoginFile { Schema = 1, Serial = 9, Login = [1 entry] }");
    EXPECT_EQ(ToString(LoginValues{"b 1", "h"}), "LoginValues { Build = b 1, AssetsHash = h }");
}

}  // namespace
}  // namespace aw::test
