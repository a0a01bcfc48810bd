#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "app/Headless.h"
#include "support/FileText.h"
#include "support/LauncherFixture.h"
#include "support/LauncherServer.h"
#include "support/TestPrograms.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/LineEnd.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

using test::Lines;

// The folder made read-only where it stands (a system-wide install, a
// read-only medium) by a read-only bind mount over itself; undone on the
// way out, also after a failure.
class ReadOnlyMount {
public:
    explicit ReadOnlyMount(std::string folder) : folder_(std::move(folder)) {
        if (::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            error_ = std::strerror(errno);
            return;
        }
        mounted_ = true;
        if (::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0) {
            error_ = std::strerror(errno);
        }
    }
    ~ReadOnlyMount() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    // Empty when the folder is read-only now; otherwise why not.
    const std::string& Error() const noexcept { return error_; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string error_;
};

using LauncherSwapPosixTest = test::LauncherFixture;

// A launcher that cannot write its own folder still does its main job: it
// says why its own update failed and updates the client.
TEST_F(LauncherSwapPosixTest, AReadOnlyLauncherFolderStillUpdatesTheClient) {
    const test::LauncherServer server(temp_ / "server",
                                      test::ReadText(test::TestPrograms::kSwapLauncher));
    const ReadOnlyMount read_only(launcher_folder_);
    if (!read_only.Error().empty()) {
        GTEST_SKIP() << "no read-only bind mount here: " << read_only.Error();
    }

    const test::LauncherResult result =
        launcher_.Run({"--root", root_, "--url", server.Url(), "--no-start"});
    EXPECT_EQ(result.ExitCode, 0) << result.Output;
    const std::vector<std::string> lines = Lines(result.Output);
    ASSERT_GE(lines.size(), 3U) << result.Output;
    EXPECT_EQ(lines[0],
              "launcher: 1.0.5 -> 1.0.6, " +
                  Headless::Bytes(server.Tree()
                                      .Channel()
                                      .Launcher->Platforms.at(std::string(BuildSettings::Platform))
                                      .Size));
    EXPECT_EQ(lines[1], "launcher update failed: " + launcher_folder_ +
                            "/.aw-launcher: Read-only file system");
    EXPECT_TRUE(lines.back().starts_with("installed 2025.6.1.1")) << lines.back();
    EXPECT_EQ(FileSystem::ListEntries(launcher_folder_),
              std::vector<std::string>{test::LauncherName()});
    EXPECT_EQ(launcher_.Run({"--version"}).Output,
              test::SaidVersion("1.0.5") + std::string(LineEnd()));
}

}  // namespace
}  // namespace aw
