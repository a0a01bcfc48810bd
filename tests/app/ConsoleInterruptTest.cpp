/*
 * Interrupts the launcher in the middle of a download and checks that the next run fetches only
 * what is missing. The fixture publishes a release with one object that stalls after its first
 * chunk, and Hanging tells when that object is the only work left. The test sends the interrupt at
 * that point, then lifts the fault and reads the server's request log to see what the second run
 * asked for.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Headless.h"
#include "support/ChildProcess.h"
#include "support/ConsoleFixture.h"
#include "support/ConsoleInterrupt.h"
#include "support/ProcessProbe.h"
#include "support/SampleData.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using test::Events;
using Lines = std::vector<std::string>;

// Ties three places together: what the server sends before it stalls, the part length that Hanging
// waits for, and the offset at which the second run must resume.
constexpr std::size_t kFirstChunk = 16384;

// Ctrl+C while one object's download hangs after its first chunk and the
// others are staged.
class ConsoleInterruptTest : public test::ConsoleFixture {
protected:
    ConsoleInterruptTest() {
        test::ReleaseInput release = Release(1);
        // Random bytes hardly compress, so the object stays far longer than the first chunk and a
        // real remainder is left to fetch.
        release.Files["data/big.bin"] = std::string(AsText(test::RandomBytes(200000)));
        Publish(test::ReleaseBuilder{.Releases = {release}});
        big_ = ObjectOf(kV1, "data/big.bin");
        // The ten minutes between chunks outlast the one minute the test allows for the exit, so
        // the launcher cannot pass by finishing the download.
        server_->AddFault(big_,
                          {.ChunkInterval = std::chrono::minutes(10), .ChunkBytes = kFirstChunk});
    }

    std::string Stage() const { return Installer::StagingRoot(client_) + "/" + std::string(kV1); }

    // True once every file but the big one is staged and the big one's part
    // holds its first chunk.
    bool Hanging() const {
        for (const std::string& path :
             {ClientName(), std::string("data/intro.txt"), std::string("data/world.pak")}) {
            if (!Installer::Verified(Stage() + "/files/" + path, tree_->Entry(kV1, path))) {
                return false;
            }
        }
        const std::string part =
            Stage() + "/download/" + tree_->Entry(kV1, "data/big.bin").Sha256 + ".zst.part";
        // A part file that does not exist yet counts as length 0, so the caller goes on waiting.
        return FileSystem::FileLength(part).value_or(0) >= static_cast<std::int64_t>(kFirstChunk);
    }

    std::string big_;
};

TEST_F(ConsoleInterruptTest, CtrlCStopsTheRunAndTheNextRunResumes) {
    // Planned before the launcher stages anything, so its size is the full download that the first
    // run announces.
    const UpdatePlan plan = PlanNow();
    const test::ConsoleInterrupt interrupt;
    ProcessStartInfo info = StartInfo({});
    // With a process group of its own, the launcher can be interrupted without the test process
    // being hit too.
    info.NewProcessGroup = true;
    test::ChildProcess launcher(Process::Start(info));
    ASSERT_TRUE(test::WaitUntil([&] { return Hanging(); }));
    if (const std::string refused = interrupt.Send(launcher->Pid()); !refused.empty()) {
        GTEST_SKIP() << refused;
    }
    ASSERT_TRUE(launcher->WaitForExit({}, std::chrono::minutes(1)));
    EXPECT_EQ(launcher->ExitCode(), 1);
    EXPECT_EQ(Events(launcher->StandardOutput()),
              (Lines{"manifest " + std::string(kV1) + ": 4 files",
                     "update: nothing -> " + std::string(kV1) + ", 4 files, " +
                         Headless::Bytes(plan.DownloadBytes) + " to download",
                     "stopped; a cut download continues at the next start"}));
    EXPECT_FALSE(Installer::ReadInstalled(client_));

    // The fault would stall the second run as well, and the old log entries would mix the first
    // run's requests into the list below.
    server_->ClearFaults();
    server_->ClearRequests();
    const test::LauncherResult resumed = Run({"--no-start"});
    EXPECT_EQ(resumed.ExitCode, 0);
    EXPECT_EQ(Installer::ReadInstalled(client_)->Version, kV1);
    std::vector<std::string> objects;
    for (const test::FakeRequest& request : server_->Requests()) {
        if (request.Path.starts_with("objects/")) {
            objects.push_back(request.Path + " " + request.Range);
        }
    }
    // One request in all: the three staged files are not fetched again, and the big object is
    // asked for from byte 16384 to its end.
    EXPECT_EQ(objects, Lines{big_ + " bytes=" + std::to_string(kFirstChunk) + "-"});
}

}  // namespace
}  // namespace aw
