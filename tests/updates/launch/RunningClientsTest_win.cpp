#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "RunningClientsFixture.h"
#include "support/ChildProcess.h"
#include "updates/launch/RunningClients.h"
#include "updates/platform/WideText.h"

// Running clients the Windows way.
namespace aw {
namespace {

using Client = RunningClients::Client;
using test::ChildProcess;
using test::RunningClientsTest;

TEST_F(RunningClientsTest, AFolderGivenWithBackslashesListsTheSame) {
    ChildProcess inside(StartClient("client/Bin/Ashfen.exe"));
    const std::vector<Client> in_bin{{inside->Pid(), Reported("client/Bin/Ashfen.exe")}};
    for (const char* folder : {R"(client\)", R"(CLIENT\bin)", R"(client\.\Bin\..)"}) {
        EXPECT_EQ(RunningClients::In(base_ + "\\" + folder), in_bin) << folder;
    }
    EXPECT_EQ(RunningClients::In(base_ + R"(\client-old)"), std::vector<Client>{});
}

TEST_F(RunningClientsTest, AllHoldsThisProcessAndInItsFolderToo) {
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const Client me{static_cast<std::int32_t>(::GetCurrentProcessId()),
                    WideText::Narrow(std::wstring_view(self, length))};
    const std::vector<Client> all = RunningClients::All();
    EXPECT_NE(std::find(all.begin(), all.end(), me), all.end());
    const std::vector<Client> here = RunningClients::In(FileSystem::Parent(me.Executable));
    EXPECT_NE(std::find(here.begin(), here.end(), me), here.end());
}

TEST_F(RunningClientsTest, AnEndedClientIsNoLongerListed) {
    Process client = StartClient("client/Ashfen.exe");
    ASSERT_EQ(RunningClients::In(Path("client")).size(), 1u);
    client.KillTree();
    ASSERT_TRUE(client.WaitForExit());
    EXPECT_EQ(RunningClients::In(Path("client")), std::vector<Client>{});
}

}  // namespace
}  // namespace aw
