// A launcher build for a real swap; TestPrograms.h describes its orders.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "ProgramEnvironment.h"
#include "support/ProgramReport.h"
#include "updates/base/BuildSettings.h"
#include "updates/launch/BuildVersionText.h"
#include "updates/launch/LauncherLock.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSystem.h"

int main(int argc, char** argv) {
    using namespace aw::test::programs;
    // Started by a swap, it is the build it was updated to; otherwise the
    // build that the swap replaces.
    const std::string updated(Variable("AW_LAUNCHER_UPDATED"));
    const std::string version = updated.empty() ? "1.0.0" : updated;
    // Asked for its version before it is swapped in: it answers as a
    // launcher does.
    if (argc == 2 && std::string(argv[1]) == "--version" &&
        Variable("AW_LAUNCHER_INSTALLED") == "1") {
        std::puts(aw::BuildVersionText::Of(version, aw::BuildSettings::UsesDevelopmentKey).c_str());
        return 0;
    }
    const std::string folder = aw::FileSystem::Parent(aw::FileSystem::FullPath(argv[0]));
    // Under the folder's lock, as a launcher's start clears: the launcher
    // that swapped this one in may still hold it for a moment.
    std::optional<aw::LauncherLock> lock = aw::LauncherLock::Take(folder, std::chrono::seconds(30));
    const std::int32_t left = lock ? aw::SelfUpdate::Cleanup(folder, version) : -1;
    lock.reset();
    const std::string report =
        std::string(Variable("AW_TEST_SWAP_REPORT")) + (updated.empty() ? ".first" : ".updated");
    aw::test::ProgramReport::Write(report, argc, argv,
                                   {{"folder", folder}, {"left", std::to_string(left)}});
    if (updated.empty()) {
        Hang();
    }
    return 0;
}
