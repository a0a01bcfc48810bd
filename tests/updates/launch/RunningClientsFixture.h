#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "support/ProcessProbe.h"
#include "support/TempDir.h"
#include "support/TestPrograms.h"
#include "updates/base/BuildSettings.h"
#include "updates/launch/ClientLauncher.h"
#include "updates/launch/RunningClients.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/Process.h"

namespace aw::test {

// The running-client tests' fixture, shared by the tests that hold on every
// platform and each platform's own.
class RunningClientsTest : public ::testing::Test {
protected:
    // The fake client copied to `relative` under the temporary folder and
    // started from there, running until the test ends it.
    Process StartClient(const std::string& relative, const std::string& wait_ms = "60000") {
        const std::string path = Path(relative);
        CopyProgram(TestPrograms::kFakeClient, path);
        ProcessStartInfo info;
        info.Executable = path;
        info.Variables["AW_TEST_CLIENT_WAIT_MS"] = wait_ms;
        Process client = Process::Start(info);
        // Wine lists a new process with its path only once the process has
        // loaded its image; the tests look at clients that run already.
        const std::int32_t pid = client.Pid();
        WaitUntil([pid] {
            return Ended(pid) ||
                   std::ranges::any_of(RunningClients::All(),
                                       [pid](const auto& seen) { return seen.Pid == pid; });
        });
        return client;
    }

    // `relative` under the temporary folder, as the system names the folder.
    std::string Path(const std::string& relative) const { return base_ + "/" + relative; }

    // The path of the executable at `relative` as the system reports it.
    std::string Reported(const std::string& relative) const {
        return FileSystem::FullPath(Path(relative));
    }

    // The client's file name on this platform.
    const std::string kClient = ClientLauncher::ExecutableName(BuildSettings::Platform);

    TempDir temp_;
    std::string base_ = FileSystem::ResolvedPath(temp_.Path()).value_or(temp_.Path());
};

}  // namespace aw::test
