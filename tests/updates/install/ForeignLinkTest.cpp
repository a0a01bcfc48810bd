#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "JournalFixture.h"
#include "support/ExpectThrows.h"
#include "support/FolderLinks.h"
#include "support/MountedFolder.h"
#include "support/SymbolicLinks.h"
#include "updates/base/Errors.h"
#include "updates/install/FolderLock.h"

namespace aw::test {
namespace {

const std::string kRefusal =
    " is a link, which the installer never changes files through: replace it with what it "
    "leads to, or link the whole install folder instead";
const std::string kMountRefusal =
    " is on another disk or file system than the install folder, which the installer cannot "
    "move files across: move its content into the install folder and remove the mount point, or "
    "put the whole install folder on that disk instead";

// The changes of the installed files, each reached as the front ends reach
// it.
enum class Change { Check, Apply, Rollback, Repair };

// What the player moved to another disk, leaving a link in its place: the
// folder "data" (a junction on Windows), or the file "data/a.txt", which
// every release holds unchanged. Or where the player mounted the other disk
// in the client folder, with what was there copied onto it: at the folder
// "data" another file system (a second disk), or a folder of the same file
// system bind-mounted there (the same device, yet no rename crosses it), or
// a file bind-mounted over "data/a.txt".
enum class Moved { Folder, File, DiskAtFolder, BindAtFolder, BindAtFile };

void PrintTo(Change change, std::ostream* out) {
    static const char* const kNames[] = {"Check", "Apply", "Rollback", "Repair"};
    *out << kNames[static_cast<int>(change)];
}

void PrintTo(Moved moved, std::ostream* out) {
    static const char* const kNames[] = {"Folder", "File", "DiskAtFolder", "BindAtFolder",
                                         "BindAtFile"};
    *out << kNames[static_cast<int>(moved)];
}

bool AtFolder(Moved moved) {
    return moved == Moved::Folder || moved == Moved::DiskAtFolder || moved == Moved::BindAtFolder;
}

class ForeignLinks : public JournalTest {
protected:
    // Moves what is at the release path `path` to the other disk and links
    // it back; returns why this system cannot, for a skip.
    std::optional<std::string> MoveAway(Moved moved) {
        const std::string place = client_ + (AtFolder(moved) ? "/data" : "/data/a.txt");
        const std::string moved_to = disk_ + "/" + FileSystem::FileName(place);
        FileSystem::CreateDirectories(disk_);
        FileSystem::Move(place, moved_to, false);
        switch (moved) {
            case Moved::Folder:
                return FolderLinks::Make(moved_to, place);
            case Moved::File:
                if (!SymbolicLinks::Made()) {
                    return SymbolicLinks::kNoneMade;
                }
                FileSystem::CreateSymlink(moved_to, place);
                return std::nullopt;
            case Moved::DiskAtFolder:
                FileSystem::CreateDirectories(place);
                mount_.emplace(place, MountedFolder::Kind::NewFileSystem);
                if (!mount_->Refused()) {
                    std::filesystem::copy(moved_to, place,
                                          std::filesystem::copy_options::recursive);
                }
                return mount_->Refused();
            case Moved::BindAtFolder:
                FileSystem::CreateDirectories(place);
                break;
            case Moved::BindAtFile:
                WriteText(place, "");
                break;
        }
        mount_.emplace(place, MountedFolder::Kind::Bind, moved_to);
        return mount_->Refused();
    }

    // The place as the refusal names it, with the refusal's words.
    std::string Named(Moved moved) const {
        const std::string data = FileSystem::Join(client_, "data");
        const bool linked = moved == Moved::Folder || moved == Moved::File;
        return (AtFolder(moved) ? data : FileSystem::Join(data, "a.txt")) +
               (linked ? kRefusal : kMountRefusal);
    }

    const std::string disk_ = temp_ / "other disk";
    // Declared after the folders, so unmounted before they are deleted.
    std::optional<MountedFolder> mount_;
};

class ForeignLinkTest : public ForeignLinks,
                        public ::testing::WithParamInterface<std::tuple<Change, Moved>> {
protected:
    // Release 1 installed and release 2 served (for the apply also checked
    // and downloaded), or, for a rollback, release 2 installed over 1.
    void Prepare(Change change) {
        UpdateThrough(change == Change::Rollback ? 2 : 1);
        if (change == Change::Check || change == Change::Apply) {
            Serve(ReleasesUpTo(2));
        }
        if (change == Change::Apply) {
            plan_ = Check();
            Download(plan_);
        }
        // Every entry point makes the lock file; it is no change.
        FolderLock::Take(client_).Dispose();
    }

    void Act(Change change) {
        switch (change) {
            case Change::Check:
                (void)Check();
                break;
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
};

TEST_P(ForeignLinkTest, IsRefusedNamingTheLinkAndNothingChangesOnEitherSide) {
    const auto [change, moved] = GetParam();
    Prepare(change);
    if (const auto reason = MoveAway(moved)) {
        GTEST_SKIP() << *reason;
    }
    const auto client = Snapshot(client_);
    const auto disk = Snapshot(disk_);
    server_->ClearRequests();

    ExpectThrows<UpdateRefusedException>([&] { Act(change); }, Named(moved));

    EXPECT_EQ(Snapshot(client_), client);
    EXPECT_EQ(Snapshot(disk_), disk);
    for (const FakeRequest& request : server_->Requests()) {
        EXPECT_FALSE(request.Path.starts_with("objects/")) << "nothing is downloaded";
    }
}

std::string CaseName(const ::testing::TestParamInfo<ForeignLinkTest::ParamType>& info) {
    return ::testing::PrintToString(std::get<0>(info.param)) +
           ::testing::PrintToString(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ForeignLinkTest,
    ::testing::Combine(::testing::Values(Change::Check, Change::Apply, Change::Rollback,
                                         Change::Repair),
                       ::testing::Values(Moved::Folder, Moved::File, Moved::DiskAtFolder,
                                         Moved::BindAtFolder, Moved::BindAtFile)),
    CaseName);

// The Windows build's rules (case folded, links refused) meet a mounted disk
// the same way: its place is named before anything changes.
TEST_F(ForeignLinks, UnderWindowsRulesAMountedDiskIsRefusedBeforeAnyChange) {
    platform_ = "win-x64";
    for (int last : {1, 2}) {
        ReleaseBuilder builder = ReleasesUpTo(last);
        builder.Platforms = {"win-x64"};
        Serve(builder);
        if (last == 1) {
            tree_->Install(client_, kV1);
        }
    }
    if (const auto reason = MoveAway(Moved::DiskAtFolder)) {
        GTEST_SKIP() << *reason;
    }
    FolderLock::Take(client_).Dispose();  // repair makes the lock file; it is no change
    const auto client = Snapshot(client_);

    ExpectThrows<UpdateRefusedException>([&] { (void)Check(); }, Named(Moved::DiskAtFolder));
    ExpectThrows<UpdateRefusedException>([&] { (void)installer_->RepairAsync(client_, {}, {}); },
                                         Named(Moved::DiskAtFolder));

    EXPECT_EQ(Snapshot(client_), client);
}

// A disk that the player mounted at a folder of their own, which no release
// lists, is none of the installer's business: updates, repairs and rollbacks
// go on, and what is on that disk stays as it is.
TEST_F(ForeignLinks, APlayersOwnMountPointIsLeftAsItIs) {
    UpdateThrough(1);
    const std::string saves = client_ + "/saves";
    FileSystem::CreateDirectories(saves);
    const MountedFolder mount(saves, MountedFolder::Kind::NewFileSystem);
    if (mount.Refused()) {
        GTEST_SKIP() << *mount.Refused();
    }
    WriteText(saves + "/slot 1", "mine");
    Serve(ReleasesUpTo(2));

    Update();
    WriteText(client_ + "/data/b.txt", "damaged");
    EXPECT_EQ(installer_->RepairAsync(client_, {}, {}), std::vector<std::string>{"data/b.txt"});
    EXPECT_EQ(installer_->Rollback(client_), kV1);
    EXPECT_EQ(Snapshot(saves), (std::map<std::string, std::string>{{"slot 1", "mine"}}));
    EXPECT_EQ(Installer::ReadInstalled(client_)->Version, kV1);
}

// A release's own links stay the journal's to make and replace, a link to a
// folder among them.
TEST_F(ForeignLinks, AReleasesOwnLinkToAFolderIsInstalledUpdatedRepairedAndRolledBack) {
    if (!SymbolicLinks::Made()) {
        GTEST_SKIP() << SymbolicLinks::kNoneMade;
    }
    ReleaseBuilder releases;
    for (const auto* version : {kV1, kV2}) {
        const std::string assets = std::string("assets-") + version;
        releases.Releases.push_back(ReleaseInput{.Version = version,
                                                 .Files = {{assets + "/a.txt", version}},
                                                 .Links = {{"assets", assets}}});
    }
    Serve(releases);
    tree_->Install(client_, kV1);
    const std::string v1 = std::string("assets-") + kV1;
    const std::string v2 = std::string("assets-") + kV2;
    // A folder the update emptied stays, as folders do.
    const std::map<std::string, std::string> updated = {
        {"assets", "-> " + v2}, {v1, "<folder>"}, {v2, "<folder>"}, {v2 + "/a.txt", kV2}};

    Update();
    EXPECT_EQ(Files(), updated);
    FileSystem::RemoveFile(client_ + "/assets");
    FileSystem::CreateSymlink(v1, client_ + "/assets");
    EXPECT_EQ(installer_->RepairAsync(client_, {}, {}), std::vector<std::string>{"assets"});
    EXPECT_EQ(Files(), updated);
    EXPECT_EQ(installer_->Rollback(client_), kV1);
    EXPECT_EQ(
        Files(),
        (std::map<std::string, std::string>{
            {"assets", "-> " + v1}, {v1, "<folder>"}, {v1 + "/a.txt", kV1}, {v2, "<folder>"}}));
}

// The install folder, or the client folder in it, may be a link as a whole:
// the player moved everything, and no file of the release is reached through
// a link of its own.
class LinkedFolderTest : public ForeignLinks, public ::testing::WithParamInterface<bool> {};

TEST_P(LinkedFolderTest, UpdatesRepairsAndRollsBack) {
    if (const auto reason = MoveWhole("root", GetParam())) {
        GTEST_SKIP() << *reason;
    }
    const std::string folder = temp_ / "root/client";
    Serve(ReleasesUpTo(1));
    tree_->Install(folder, kV1);
    Serve(ReleasesUpTo(2));

    const UpdatePlan plan = installer_->CheckAsync(folder, {});
    installer_->DownloadAsync(folder, plan, {}, {});
    (void)installer_->Apply(folder, plan);
    EXPECT_EQ(Installer::ReadInstalled(folder)->Version, kV2);
    EXPECT_EQ(WithoutState(folder), FilesOf(kV2));
    WriteText(folder + "/data/b.txt", "damaged");
    EXPECT_EQ(installer_->RepairAsync(folder, {}, {}), std::vector<std::string>{"data/b.txt"});
    EXPECT_EQ(installer_->Rollback(folder), kV1);
    EXPECT_EQ(WithoutState(folder), FilesOf(kV1));
}

std::string LinkedName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "ClientFolderLinked" : "InstallFolderLinked";
}

INSTANTIATE_TEST_SUITE_P(InstallOrClientFolder, LinkedFolderTest, ::testing::Bool(), LinkedName);

}  // namespace
}  // namespace aw::test
