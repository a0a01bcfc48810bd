/*
 * Checks against a real temporary folder that creating or appending to a file does not go through
 * a link already standing at its name. Each row of an occupant table puts something at path_, the
 * call under test runs, and a shared check then confirms that the neighbouring file kept its text
 * and is no link. The loops delete and rebuild the folder for each row, so no row sees what an
 * earlier one left. The last test covers how the two length queries differ on links, folders and
 * missing names.
 */
#include "updates/platform/File.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/ExpectThrows.h"
#include "support/FileText.h"
#include "support/TempDir.h"
#include "updates/base/Bytes.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using Names = std::vector<std::string>;

// What another program left at the name before the file is made: the
// creates below must never write through it.
struct Occupant {
    // Goes into the failure messages, and the CreateNew test also compares it with "file" to pick
    // an extra check, so renaming that row would drop the check without a failure.
    const char* Name;
    std::function<void(const test::TempDir&, const std::string&)> Make;
};

class FileCreateTest : public ::testing::Test {
protected:
    // A file of someone else's beside the name, which the links lead to.
    std::string Theirs() const { return temp_ / "theirs"; }

    static void Write(const std::string& path, std::string_view text) {
        FileSystem::WriteAllBytes(path, AsBytes(text));
    }

    // Their file keeps its content, and nothing else came into being.
    void ExpectTheirsUntouched(const char* occupant) const {
        EXPECT_EQ(test::ReadText(Theirs()), "theirs") << occupant;
        // ReadLink gives no value for a plain file, so this also catches their file having been
        // swapped for a link with the same text behind it.
        EXPECT_EQ(FileSystem::ReadLink(Theirs()), std::nullopt) << occupant;
    }

    test::TempDir temp_;
    // Must stay below temp_: members are initialised in declaration order, and this one is built
    // from the folder's path.
    const std::string path_ = temp_ / "state.json.new";
};

const Occupant kLinks[] = {
    {"link to their file",
     [](const test::TempDir& temp, const std::string& path) {
         FileSystem::CreateSymlink(temp / "theirs", path);
     }},
    {"link to a name of theirs that does not exist yet",
     [](const test::TempDir& temp, const std::string& path) {
         // "planted" is not made here, so if it exists after the call, the call followed the link.
         FileSystem::CreateSymlink(temp / "planted", path);
     }},
    {"relative link to their file",
     [](const test::TempDir&, const std::string& path) {
         // A relative target is resolved from the folder that holds the link, so this leads to the
         // same file as the first row.
         FileSystem::CreateSymlink("theirs", path);
     }},
};

TEST_F(FileCreateTest, CreateNewRefusesAnyEntryAtTheNameAndWritesNowhere) {
    std::vector<Occupant> occupants(std::begin(kLinks), std::end(kLinks));
    occupants.push_back(
        {"file", [](const test::TempDir&, const std::string& path) { Write(path, "old"); }});
    occupants.push_back({"folder", [](const test::TempDir&, const std::string& path) {
                             FileSystem::CreateDirectories(path);
                         }});
    for (const Occupant& occupant : occupants) {
        FileSystem::RemoveTree(temp_.Path());
        FileSystem::CreateDirectories(temp_.Path());
        Write(Theirs(), "theirs");
        occupant.Make(temp_, path_);
        // The link's target for the link rows, none for the file and the folder; comparing it
        // afterwards shows that the refused call neither removed nor redirected the entry.
        const auto before = FileSystem::ReadLink(path_);

        test::ExpectThrows<IoError>([&] { (void)File::CreateNew(path_); },
                                    path_ + " already exists");

        ExpectTheirsUntouched(occupant.Name);
        EXPECT_EQ(FileSystem::ReadLink(path_), before) << occupant.Name;
        EXPECT_FALSE(FileSystem::EntryExists(temp_ / "planted")) << occupant.Name;
        if (std::string_view(occupant.Name) == "file") {
            EXPECT_EQ(test::ReadText(path_), "old");
        }
    }
}

TEST_F(FileCreateTest, CreateFreshReplacesALinkOrFileWithItsOwnNewFile) {
    std::vector<Occupant> occupants(std::begin(kLinks), std::end(kLinks));
    // Another name of their file: a file that is truncated in place would
    // change theirs too.
    occupants.push_back(
        {"hard link to their file", [](const test::TempDir& temp, const std::string& path) {
             ASSERT_EQ(::link((temp / "theirs").c_str(), path.c_str()), 0);
         }});
    for (const Occupant& occupant : occupants) {
        FileSystem::RemoveTree(temp_.Path());
        FileSystem::CreateDirectories(temp_.Path());
        Write(Theirs(), "theirs");
        occupant.Make(temp_, path_);

        File file = File::CreateFresh(path_);
        file.Write(AsBytes("ours"));
        file.Close();

        ExpectTheirsUntouched(occupant.Name);
        EXPECT_EQ(FileSystem::ReadLink(path_), std::nullopt) << occupant.Name;
        EXPECT_EQ(test::ReadText(path_), "ours") << occupant.Name;
        // Their file and the new one. A third entry would be "planted", made through the dangling
        // link, or a temporary file left behind.
        EXPECT_EQ(FileSystem::ListEntries(temp_.Path()).size(), 2u) << occupant.Name;
    }
}

TEST_F(FileCreateTest, AppendRefusingLinkRefusesALinkButAppendsToAFile) {
    for (const Occupant& occupant : kLinks) {
        FileSystem::RemoveTree(temp_.Path());
        FileSystem::CreateDirectories(temp_.Path());
        Write(Theirs(), "theirs");
        occupant.Make(temp_, path_);

        test::ExpectThrows<IoError>([&] { (void)File::AppendRefusingLink(path_); },
                                    path_ + " is a link, which is not followed");

        ExpectTheirsUntouched(occupant.Name);
        EXPECT_FALSE(FileSystem::EntryExists(temp_ / "planted")) << occupant.Name;
    }
    // The last row left its link at path_; with it gone, the first append has to create the file.
    FileSystem::RemoveFile(path_);
    // Two separate opens: the first creates the file with "par", the second must add at its end.
    // Truncating on open would leave just "t".
    for (const char* part : {"par", "t"}) {
        File file = File::AppendRefusingLink(path_);
        file.Write(AsBytes(part));
        file.Close();
    }
    EXPECT_EQ(test::ReadText(path_), "part");
}

TEST_F(FileCreateTest, LengthNotFollowingCountsALinkAsNoFile) {
    Write(Theirs(), "theirs");
    FileSystem::CreateSymlink(Theirs(), path_);
    // This query follows the link and so counts the six bytes of "theirs"; the next one looks at
    // the link itself and gives none.
    EXPECT_EQ(FileSystem::FileLength(path_), 6);
    EXPECT_EQ(FileSystem::FileLengthNotFollowing(path_), std::nullopt);
    EXPECT_EQ(FileSystem::FileLengthNotFollowing(Theirs()), 6);
    EXPECT_EQ(FileSystem::FileLengthNotFollowing(temp_ / "missing"), std::nullopt);
    EXPECT_EQ(FileSystem::FileLengthNotFollowing(temp_.Path()), std::nullopt);
}

}  // namespace
}  // namespace aw
