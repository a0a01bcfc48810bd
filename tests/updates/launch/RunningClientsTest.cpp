#include "updates/launch/RunningClients.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "RunningClientsCases.h"
#include "support/ChildProcess.h"
#include "support/ProcessProbe.h"
#include "support/TempDir.h"
#include "support/TestPrograms.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/Process.h"

namespace aw {
namespace {

using Client = RunningClients::Client;
using test::ChildProcess;

class RunningClientsTest : public ::testing::Test {
protected:
    // The fake client copied to `relative` under the temporary folder and
    // started from there, running until the test ends it.
    Process StartClient(const std::string& relative, const std::string& wait_ms = "60000") {
        const std::string path = Path(relative);
        test::CopyProgram(test::TestPrograms::kFakeClient, path);
        ProcessStartInfo info;
        info.Executable = path;
        info.Variables["AW_TEST_CLIENT_WAIT_MS"] = wait_ms;
        return Process::Start(info);
    }

    // The path under the temporary folder as the system reports it.
    std::string Path(const std::string& relative) const { return base_ + "/" + relative; }

    test::TempDir temp_;
    std::string base_ = std::filesystem::canonical(temp_.Path()).string();
};

TEST_F(RunningClientsTest, ListsWhatRunsInsideTheFolderByPrefixIgnoringCase) {
    ChildProcess inside(StartClient("client/Bin/ashfenwarden"));
    ChildProcess sibling(StartClient("client-old/ashfenwarden"));
    const Client in_bin{inside->Pid(), Path("client/Bin/ashfenwarden")};
    const Client in_sibling{sibling->Pid(), Path("client-old/ashfenwarden")};

    for (const auto& [folder, listed] : test::kPrefixCases) {
        const std::vector<Client> expected = listed == test::Listed::InBin ? std::vector{in_bin}
                                             : listed == test::Listed::InSibling
                                                 ? std::vector{in_sibling}
                                                 : std::vector<Client>{};
        EXPECT_EQ(RunningClients::In(Path(folder)), expected) << folder;
    }
}

TEST_F(RunningClientsTest, FolderReachedThroughASymbolicLinkListsWhatRunsInIt) {
    ChildProcess inside(StartClient("games/client/ashfenwarden"));
    ChildProcess sibling(StartClient("games/client-old/ashfenwarden"));
    FileSystem::CreateSymlink(Path("games"), Path("linked games"));
    FileSystem::CreateSymlink("games/client", Path("linked client"));
    const std::vector<Client> in_client{{inside->Pid(), Path("games/client/ashfenwarden")}};

    for (const char* folder : {"linked games/client", "linked client", "linked client/"}) {
        EXPECT_EQ(RunningClients::In(Path(folder)), in_client) << folder;
    }
    EXPECT_EQ(RunningClients::In(Path("linked games/clien")), std::vector<Client>{});
}

TEST_F(RunningClientsTest, ReplacedExecutableIsListedWithThePathTheSystemReports) {
    ChildProcess client(StartClient("client/ashfenwarden"));
    FileSystem::RemoveFile(Path("client/ashfenwarden"));
    const Client replaced{client->Pid(), Path("client/ashfenwarden") + " (deleted)"};
    EXPECT_EQ(RunningClients::In(Path("client")), std::vector<Client>{replaced});
}

TEST_F(RunningClientsTest, ProcessWhoseExecutableCannotBeReadIsSkipped) {
    // An ended child that nobody has reaped yet keeps its pid but has no
    // executable any more.
    Process ended = StartClient("client/ashfenwarden", "0");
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

TEST(RunningClientsTextTest, NamesEveryMember) {
    EXPECT_EQ(RunningClients::ToString({12, "/games/client/ashfenwarden"}),
              "Client { Pid = 12, Executable = /games/client/ashfenwarden }");
}

}  // namespace
}  // namespace aw
