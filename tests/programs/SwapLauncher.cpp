// A launcher build for a real swap; TestPrograms.h describes its orders.
#include <string>

#include "ProgramEnvironment.h"
#include "support/ProgramReport.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/FileSystem.h"

int main(int argc, char** argv) {
    using namespace aw::test::programs;
    // Started by a swap, it is the build it was updated to; otherwise the
    // build that the swap replaces.
    const std::string updated(Variable("AW_LAUNCHER_UPDATED"));
    const std::string version = updated.empty() ? "1.0.0" : updated;
    const std::string folder = aw::FileSystem::Parent(aw::FileSystem::FullPath(argv[0]));
    const std::int32_t left = aw::SelfUpdate::Cleanup(folder, version);
    const std::string report =
        std::string(Variable("AW_TEST_SWAP_REPORT")) + (updated.empty() ? ".first" : ".updated");
    aw::test::ProgramReport::Write(report, argc, argv,
                                   {{"folder", folder}, {"left", std::to_string(left)}});
    if (updated.empty()) {
        Hang();
    }
    return 0;
}
