#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "RunningClientsCases.h"
#include "support/ChildProcess.h"
#include "support/ProcessProbe.h"
#include "support/TempDir.h"
#include "support/TestPrograms.h"
#include "updates/launch/RunningClients.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/Process.h"
#include "updates/platform/WideText.h"

namespace aw {
namespace {

using Client = RunningClients::Client;
using test::ChildProcess;

class RunningClientsTest : public ::testing::Test {
protected:
    // The fake client copied to `relative` under the temporary folder and
    // started from there, running until the test ends it.
    Process StartClient(const std::string& relative) {
        const std::string path = Path(relative);
        test::CopyProgram(test::TestPrograms::kFakeClient, path);
        ProcessStartInfo info;
        info.Executable = path;
        info.Variables["AW_TEST_CLIENT_WAIT_MS"] = "60000";
        return Process::Start(info);
    }

    // The path under the temporary folder as the system reports it.
    std::string Path(const std::string& relative) const {
        return FileSystem::FullPath(temp_ / relative);
    }

    test::TempDir temp_;
};

TEST_F(RunningClientsTest, ListsWhatRunsInsideTheFolderByPrefixIgnoringCase) {
    ChildProcess inside(StartClient("client/Bin/Ashfen.exe"));
    ChildProcess sibling(StartClient("client-old/Ashfen.exe"));
    const Client in_bin{inside->Pid(), Path("client/Bin/Ashfen.exe")};
    const Client in_sibling{sibling->Pid(), Path("client-old/Ashfen.exe")};

    for (const auto& [folder, listed] : test::kPrefixCases) {
        const std::vector<Client> expected = listed == test::Listed::InBin ? std::vector{in_bin}
                                             : listed == test::Listed::InSibling
                                                 ? std::vector{in_sibling}
                                                 : std::vector<Client>{};
        // Either separator, as players type folders.
        std::string backslashed = folder;
        std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
        EXPECT_EQ(RunningClients::In(temp_ / folder), expected) << folder;
        EXPECT_EQ(RunningClients::In(temp_.Path() + "\\" + backslashed), expected) << backslashed;
    }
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
