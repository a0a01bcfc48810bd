#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/FileSystemUser.h"
#include "support/NobodyChild.h"
#include "support/TempDir.h"
#include "updates/base/Bytes.h"
#include "updates/base/Errors.h"
#include "updates/install/FolderLock.h"
#include "updates/platform/FileSystem.h"

namespace aw::test {
namespace {

// What FolderLock::Take(folder) says in a child process that runs as the
// user "nobody": "taken", or the message of what it threw.
std::string TakeAsNobody(const std::string& folder) {
    const std::string said = InNobodyChild([&] { FolderLock::Take(folder).Dispose(); });
    return said == "done" ? "taken" : said;
}

void GiveToNobody(const std::string& path) {
    ASSERT_EQ(::chown(path.c_str(), FileSystemUser::kNobody, FileSystemUser::kNoGroup), 0);
}

struct OwnerCase {
    const char* Name;
    // What a run as root left: "lock" (only the lock file is root's), "state"
    // (the state folder, without a lock file), "client" (the client folder).
    const char* RootOwns;
    // The entry named as root's, relative to the client folder ("" for the
    // client folder), and the folder to give back.
    const char* Owned;
    const char* GiveBack;
    // Where the refusal came from.
    const char* Refused;
};

class FolderLockOwnerTest : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(FolderLockOwnerTest, AFileOfAnotherUserIsNamedWithItsOwnerAndTheWayBack) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making files of another user takes the administrator's rights";
    }
    const OwnerCase& param = GetParam();
    TempDir temp;
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
    const std::string client = temp / "client";
    const std::string state = FileSystem::Join(client, ".aw");
    const std::string root_owns = param.RootOwns;
    FileSystem::CreateDirectories(root_owns == "client" ? client : state);
    if (root_owns == "lock") {
        FileSystem::WriteAllBytes(FileSystem::Join(state, "lock"), {});
        GiveToNobody(state);
        GiveToNobody(client);
    } else if (root_owns == "state") {
        GiveToNobody(client);
    }
    const auto at = [&](std::string_view relative) {
        return relative.empty() ? client : FileSystem::Join(client, relative);
    };

    EXPECT_EQ(TakeAsNobody(client),
              at(param.Refused) + ": Permission denied: " + at(param.Owned) +
                  " belongs to the user root, not to nobody (a run with sudo leaves such "
                  "files); give it back with: sudo chown -R nobody \"" +
                  at(param.GiveBack) + "\", then start again");

    // Given back, the folder is the player's again.
    ASSERT_EQ(::system(("chown -R nobody:nogroup '" + client + "'").c_str()), 0);
    EXPECT_EQ(TakeAsNobody(client), "taken");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderLockOwnerTest,
    ::testing::Values(OwnerCase{"LockFile", "lock", ".aw/lock", ".aw", ".aw/lock"},
                      OwnerCase{"StateFolder", "state", ".aw", ".aw", ".aw/lock"},
                      OwnerCase{"ClientFolder", "client", "", "", ".aw"}),
    [](const auto& test) { return std::string(test.param.Name); });

}  // namespace
}  // namespace aw::test
