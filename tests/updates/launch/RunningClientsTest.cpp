/*
 * Checks which running clients are listed for a folder, using two real processes started from
 * sibling folders whose names share a beginning. The expected entries pair each pid with the path
 * the system reports, and each folder spelling is then looked up while both processes run.
 */
#include "updates/launch/RunningClients.h"

#include <gtest/gtest.h>

#include "RunningClientsFixture.h"
#include "support/ChildProcess.h"

// What holds for running clients on every platform; RunningClientsTest_posix.cpp
// and RunningClientsTest_win.cpp hold what each does its own way.
namespace aw {
namespace {

using Client = RunningClients::Client;
using test::ChildProcess;
using test::RunningClientsTest;

TEST_F(RunningClientsTest, ListsWhatRunsInsideTheFolderByPrefixIgnoringCase) {
    ChildProcess inside(StartClient("client/Bin/" + kClient));
    ChildProcess sibling(StartClient("client-old/" + kClient));
    const Client in_bin{inside->Pid(), Reported("client/Bin/" + kClient)};
    const Client in_sibling{sibling->Pid(), Reported("client-old/" + kClient)};

    // The match goes by whole path parts: "clien" begins both paths as text yet lists nothing, and
    // "client" leaves out "client-old". The executable's own path lists nothing either, as nothing
    // lies inside it.
    const std::pair<std::string, std::vector<Client>> cases[] = {
        {"client", {in_bin}},          {"client/", {in_bin}},
        {"client//", {in_bin}},        {"client/./Bin/..", {in_bin}},
        {"CLIENT", {in_bin}},          {"client/BIN", {in_bin}},
        {"client-old", {in_sibling}},  {"clien", {}},
        {"client/Bin/" + kClient, {}}, {"elsewhere", {}},
    };
    for (const auto& [folder, expected] : cases) {
        EXPECT_EQ(RunningClients::In(Path(folder)), expected) << folder;
    }
}

TEST(RunningClientsTextTest, NamesEveryMember) {
    EXPECT_EQ(RunningClients::ToString({12, "/games/client/ashfenwarden"}),
              "Client { Pid = 12, Executable = /games/client/ashfenwarden }");
}

}  // namespace
}  // namespace aw
