#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "JournalFixture.h"
#include "updates/base/Errors.h"
#include "updates/install/FolderLock.h"

namespace aw::test {

// Every change of the client folder, each reached as the front ends reach
// it: the lock first, then an interrupted change finished.
enum class Operation { Check, Update, Recovery, Rollback, Repair };

inline void PrintTo(Operation operation, std::ostream* out) {
    static const char* const kNames[] = {"Check", "Update", "Recovery", "Rollback", "Repair"};
    *out << kNames[static_cast<int>(operation)];
}

inline const std::vector<Operation> kOperations = {Operation::Check, Operation::Update,
                                                   Operation::Recovery, Operation::Rollback,
                                                   Operation::Repair};

// A place in ".aw" where someone else put a link or a mount point, and a
// folder of the player's elsewhere that no operation may change.
class OwnFoldersTest : public JournalTest {
protected:
    // Release 2 installed over 1; for the check, the update and the recovery
    // release 3 served, and for the recovery an update to it cut off with
    // its journal left.
    void Prepare(Operation operation) {
        UpdateThrough(2);
        if (operation == Operation::Check || operation == Operation::Update ||
            operation == Operation::Recovery) {
            Serve(ReleasesUpTo(3));
        }
        if (operation == Operation::Recovery) {
            LeaveJournal();
        }
        // Every entry point makes the lock file; it is no change.
        FolderLock::Take(client_).Dispose();
        WriteText(elsewhere_ + "/photos/1.jpg", "the player's photo");
    }

    void Act(Operation operation) {
        switch (operation) {
            case Operation::Check:
            case Operation::Update:
            case Operation::Recovery: {
                const FolderLock lock = FolderLock::Take(client_);
                installer_->Recover(client_);
                if (operation != Operation::Recovery) {
                    plan_ = Check();
                }
                if (operation == Operation::Update) {
                    Download(plan_);
                    (void)installer_->Apply(client_, plan_);
                }
                break;
            }
            case Operation::Rollback:
                (void)installer_->Rollback(client_);
                break;
            case Operation::Repair:
                (void)installer_->RepairAsync(client_, {}, {});
                break;
        }
    }

    // The path of `relative` (segments split at '/') in the client folder,
    // in the platform's separators, as the refusal names it.
    std::string Place(const std::string& relative) const {
        std::string place = client_;
        for (std::size_t start = 0; start <= relative.size();) {
            const std::size_t end = std::min(relative.find('/', start), relative.size());
            place = FileSystem::Join(place, relative.substr(start, end - start));
            start = end + 1;
        }
        return place;
    }

    // Moves what is at `place` (or, where nothing is, a new folder with one
    // file) to the folder of the player's elsewhere, and returns where.
    std::string MoveAside(const std::string& place) const {
        const std::string moved = FileSystem::Join(elsewhere_, "moved");
        if (FileSystem::EntryExists(place)) {
            FileSystem::Move(place, moved, false);
        } else {
            FileSystem::CreateDirectories(FileSystem::Parent(place));
            WriteText(moved + "/kept.txt", "kept");
        }
        return moved;
    }

    const std::string elsewhere_ = temp_ / "elsewhere";

private:
    // An update to release 3 whose first set-aside fails: a file stands where
    // the backup needs a folder. The journal stays; the blocker goes.
    void LeaveJournal() {
        const std::string blocker = Backup(kV2) + "/data";
        WriteText(blocker, "in the way");
        plan_ = Check();
        Download(plan_);
        EXPECT_THROW(installer_->Apply(client_, plan_), Error);
        ASSERT_TRUE(Installer::ReadJournal(client_));
        FileSystem::RemoveFile(blocker);
    }
};

// The places in ".aw" of the table, '/'-separated below the client folder.
inline const std::vector<std::string> kOwnPlaces = {".aw", ".aw/staging",
                                                    std::string(".aw/staging/") + kV3, ".aw/backup",
                                                    std::string(".aw/backup/") + kV1};

inline std::string PlaceName(const std::string& place) {
    std::string name;
    for (const char c : place) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            name += c;
        }
    }
    return name;
}

}  // namespace aw::test
