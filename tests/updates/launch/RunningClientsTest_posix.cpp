/*
 * Checks the listing of running clients where it depends on how Linux describes processes. Real
 * clients are started through the fixture, then their folder is linked to, their file removed or
 * their process left unreaped, and the list is compared with what /proc still tells about them.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "RunningClientsFixture.h"
#include "support/ChildProcess.h"
#include "updates/launch/RunningClients.h"

// Running clients the POSIX way: links, replaced executables, zombies.
namespace aw {
namespace {

using Client = RunningClients::Client;
using test::ChildProcess;
using test::RunningClientsTest;

TEST_F(RunningClientsTest, FolderReachedThroughASymbolicLinkListsWhatRunsInIt) {
    ChildProcess inside(StartClient("games/client/ashfenwarden"));
    ChildProcess sibling(StartClient("games/client-old/ashfenwarden"));
    FileSystem::CreateSymlink(Path("games"), Path("linked games"));
    // This target is relative, so it is resolved from the folder that holds the link; the link
    // above has a full path, and both kinds must work.
    FileSystem::CreateSymlink("games/client", Path("linked client"));
    // The listed path is the real one below "games", whichever link the folder was asked for
    // through.
    const std::vector<Client> in_client{{inside->Pid(), Path("games/client/ashfenwarden")}};

    for (const char* folder : {"linked games/client", "linked client", "linked client/"}) {
        EXPECT_EQ(RunningClients::In(Path(folder)), in_client) << folder;
    }
    EXPECT_EQ(RunningClients::In(Path("linked games/clien")), std::vector<Client>{});
}

TEST_F(RunningClientsTest, ReplacedExecutableIsListedWithThePathTheSystemReports) {
    ChildProcess client(StartClient("client/ashfenwarden"));
    FileSystem::RemoveFile(Path("client/ashfenwarden"));
    // Linux adds " (deleted)" to the link /proc/<pid>/exe once the file is gone, and the entry
    // keeps that text.
    const Client replaced{client->Pid(), Path("client/ashfenwarden") + " (deleted)"};
    EXPECT_EQ(RunningClients::In(Path("client")), std::vector<Client>{replaced});
}

TEST_F(RunningClientsTest, ProcessWhoseExecutableCannotBeReadIsSkipped) {
    // An ended child that nobody has reaped yet keeps its pid but has no
    // executable any more.
    Process ended = StartClient("client/ashfenwarden", "0");
    // Until the state is 'Z' the process could still have an executable and be listed, so the
    // check below has to wait for it.
    ASSERT_TRUE(test::WaitUntil([&] { return test::ProcessState(ended.Pid()) == 'Z'; }));
    EXPECT_EQ(RunningClients::In(Path("client")), std::vector<Client>{});
    EXPECT_TRUE(ended.WaitForExit());
}

TEST_F(RunningClientsTest, AllHoldsThisProcessAndInItsFolderToo) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const Client me{static_cast<std::int32_t>(::getpid()), self};
    const std::vector<Client> all = RunningClients::All();
    EXPECT_NE(std::find(all.begin(), all.end(), me), all.end());
    const std::vector<Client> here = RunningClients::In(FileSystem::Parent(self));
    EXPECT_NE(std::find(here.begin(), here.end(), me), here.end());
}

}  // namespace
}  // namespace aw
