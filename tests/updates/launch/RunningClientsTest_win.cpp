/*
 * Checks the listing of running clients against Windows paths: backslashes, mixed case, paths
 * beyond the classic length limit, and clients that have ended. Most clients come from the
 * fixture's StartClient, which returns once the process is listed or has ended; the long-path test
 * starts its own and has to wait itself.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "RunningClientsFixture.h"
#include "support/ChildProcess.h"
#include "updates/base/Errors.h"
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
    // The call returns the length without the closing null, so the view holds exactly the path.
    const Client me{static_cast<std::int32_t>(::GetCurrentProcessId()),
                    WideText::Narrow(std::wstring_view(self, length))};
    const std::vector<Client> all = RunningClients::All();
    EXPECT_NE(std::find(all.begin(), all.end(), me), all.end());
    const std::vector<Client> here = RunningClients::In(FileSystem::Parent(me.Executable));
    EXPECT_NE(std::find(here.begin(), here.end(), me), here.end());
}

// Long paths are enabled in the manifest, so a client may run from a deep
// folder; unseen, it would be updated under its feet.
TEST_F(RunningClientsTest, AClientUnderAPathOfMoreThan1024CharactersIsListed) {
    std::string relative = "client";
    // Each round adds 121 characters, a slash and 120 letters, so the folder ends up between 1025
    // and 1145 characters long. A single part stays well below the 255 characters that a file name
    // may have.
    while (Path(relative).size() <= 1024) {
        relative += "/" + std::string(120, 'd');
    }
    relative += "/Ashfen.exe";
    test::CopyProgram(test::TestPrograms::kFakeClient, Path(relative));
    ProcessStartInfo info;
    // Only the "\\?\" form reaches beyond the classic limit of a path.
    info.Executable = R"(\\?\)" + Reported(relative);
    info.Variables["AW_TEST_CLIENT_WAIT_MS"] = "60000";
    // Optional, so that the start can fail inside the try block while a started client lives on to
    // the end of the test.
    std::optional<ChildProcess> client;
    try {
        client.emplace(Process::Start(info));
    } catch (const IoError& error) {
        GTEST_SKIP() << "the system starts no program from a path this long: " << error.what();
    }
    const std::vector<Client> listed{{(*client)->Pid(), Reported(relative)}};
    // Polled because this client was not started through StartClient and may not be listed with
    // its path yet.
    EXPECT_TRUE(test::WaitUntil([&] { return RunningClients::In(Path("client")) == listed; }));
}

TEST_F(RunningClientsTest, AnEndedClientIsNoLongerListed) {
    Process client = StartClient("client/Ashfen.exe");
    // Shows that the client was listed while it ran; without this, the empty list at the end would
    // prove nothing.
    ASSERT_EQ(RunningClients::In(Path("client")).size(), 1u);
    client.KillTree();
    ASSERT_TRUE(client.WaitForExit());
    EXPECT_EQ(RunningClients::In(Path("client")), std::vector<Client>{});
}

}  // namespace
}  // namespace aw
