/*
 * Plays a whole self-update with real processes: a launcher runs, a newer build is picked,
 * downloaded and swapped in under it, and the new one is started. Publish supplies the channel
 * file and the served archive, and Pick, DownloadAsync, Apply and StartInstead then have to run in
 * that order, each on the result of the one before. The test never calls the clean-up itself; the
 * new launcher does that at its start. The two launchers answer through report files, which the
 * test waits for.
 */
#include <gtest/gtest.h>

#include <memory>

#include "support/ChildProcess.h"
#include "support/FakeUpdateServer.h"
#include "support/FileText.h"
#include "support/ProcessProbe.h"
#include "support/ProgramReport.h"
#include "support/ScopedVariable.h"
#include "support/TarBuilder.h"
#include "support/TempDir.h"
#include "support/TestPrograms.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSystem.h"
#include "updates/transport/HttpSource.h"
#include "updates/trust/Hashing.h"

namespace aw {
namespace {

using test::ProgramReport;
using test::TarItem;

std::string Program(const char* path) {
    return test::ReadText(path);
}

// A channel file that offers build 2.0.0 of the swap launcher, published on
// the server's folder.
ChannelFile Publish(const std::string& site) {
    const std::string path = "launcher/2.0.0/linux-x64.tar.zst";
    const std::string served = FileSystem::Join(site, path);
    FileSystem::CreateDirectories(FileSystem::Parent(served));
    // Written before the channel file is filled in, because digest and length are read back from
    // this very file.
    FileSystem::WriteAllBytes(
        served, test::MakeTarZst({TarItem::File("ashfenwarden-launcher",
                                                Program(test::TestPrograms::kSwapLauncher)),
                                  TarItem::File("libswap.so", "library")}));
    ChannelFile channel;
    channel.Launcher = LauncherRelease{"2.0.0",
                                       {{"linux-x64", FileRef{path, Hashing::Sha256File(served),
                                                              *FileSystem::FileLength(served)}}}};
    return channel;
}

TEST(SelfUpdateSwapTest, RunningLauncherIsReplacedAndTheNewOneClearsTheOldAway) {
    const test::TempDir temp;
    const std::string launcher = temp / "launcher";
    const std::string exe = launcher + "/ashfenwarden-launcher";
    const std::string report = temp / "report";
    // Set before either launcher starts, so that both know where to write their reports.
    const test::ScopedVariable report_variable("AW_TEST_SWAP_REPORT", report);
    test::CopyProgram(test::TestPrograms::kSwapLauncher, exe);
    ProcessStartInfo running_info;
    running_info.Executable = exe;
    test::ChildProcess running(Process::Start(running_info));
    // Waiting for the first report makes sure that the old program is really running when its file
    // is replaced.
    EXPECT_EQ(ProgramReport::WaitFor(report + ".first").Extra.at("left"), "0");

    const test::FakeUpdateServer server(temp / "site");
    const std::optional<LauncherUpdate> update =
        SelfUpdate::Pick(Publish(temp / "site"), "linux-x64", "1.0.0");
    ASSERT_TRUE(update);
    const SelfUpdate updater(std::make_shared<HttpSource>(*Url::Parse(server.Url())), "linux-x64",
                             launcher);
    const std::string files = updater.DownloadAsync(*update, {}, {});
    // The executable comes last although it is first in the archive. Only it has an old file to
    // move aside; libswap.so is new to this folder.
    EXPECT_EQ(SelfUpdate::Apply(launcher, files, "linux-x64", true),
              (std::vector<std::string>{"libswap.so", "ashfenwarden-launcher"}));
    EXPECT_TRUE(FileSystem::FileExists(launcher + "/ashfenwarden-launcher.old"));
    SelfUpdate::StartInstead(exe, {"--window", "--root", "a b"}, "AW_LAUNCHER_UPDATED",
                             update->Version);

    // The report has to be there before the folder is checked, since the new launcher deletes the
    // old files in its own process.
    const ProgramReport updated = ProgramReport::WaitFor(report + ".updated");
    EXPECT_EQ(updated.Value("AW_LAUNCHER_UPDATED"), "2.0.0");
    // The argument with a space must arrive as one argument, not as two.
    EXPECT_EQ(updated.Arguments, (std::vector<std::string>{"--window", "--root", "a b"}));
    // Windows refuses to delete the image of a running program: the old one,
    // still running, stays for the next start to delete.
    const bool image_deletable = BuildSettings::Platform != "win-x64";
    EXPECT_EQ(updated.Extra.at("left"), image_deletable ? "0" : "1");
    EXPECT_EQ(FileSystem::EntryExists(launcher + "/ashfenwarden-launcher.old"), !image_deletable);
    EXPECT_EQ(FileSystem::EntryExists(launcher + "/.aw-launcher"), !image_deletable);
    EXPECT_EQ(FileSystem::ReadAllBytes(launcher + "/libswap.so"), ToBytes("library"));
    EXPECT_FALSE(test::Ended(running->Pid())) << "the replaced launcher ran on until the end";
}

}  // namespace
}  // namespace aw
