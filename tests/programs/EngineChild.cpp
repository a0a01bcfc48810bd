// The engine built with its step hooks on; TestPrograms.h describes its orders.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "HoldLock.h"
#include "ProgramEnvironment.h"
#include "support/ProgramKill.h"
#include "support/TestSigner.h"
#include "updates/base/Bytes.h"
#include "updates/base/Errors.h"
#include "updates/install/FolderLock.h"
#include "updates/install/Installer.h"
#include "updates/install/StepHook.h"
#include "updates/launch/SelfUpdate.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"
#include "updates/transport/HttpSource.h"
#include "updates/transport/Url.h"

namespace aw::StepHook {

// Hooks are reached from the journal's one thread, so a plain count serves.
void Reached(std::string_view point) {
    using namespace aw::test::programs;
    // Counts from 1, so the default AW_TEST_ENGINE_KILL_AT of 0 matches no point and the engine
    // runs on.
    static long long reached = 0;
    ++reached;
    const std::string points(Variable("AW_TEST_ENGINE_POINTS"));
    // The point is appended and the file closed before the kill check. With AW_TEST_ENGINE_KILL_AT
    // at 3, the third point is therefore still listed.
    if (!points.empty()) {
        File file = File::Append(points);
        file.Write(AsBytes(std::string(point) + "\n"));
        file.Close();
    }
    if (reached == Number("AW_TEST_ENGINE_KILL_AT", 0)) {
        aw::test::ProgramKill::Now();
    }
}

}  // namespace aw::StepHook

namespace {

using namespace aw;
using namespace aw::test::programs;

// Run builds this for every operation, even "lock" and "launcher", which never use it.
std::unique_ptr<Installer> MakeInstaller() {
    HttpSourceSettings settings;
    // Returns at once, so a pause that the source asks for costs the test no time.
    settings.Pause = [](std::chrono::steady_clock::duration, const std::stop_token&) {
        return true;
    };
    const std::string url(Variable("AW_TEST_ENGINE_URL"));
    // With no URL set, a well-formed loopback address still lets the installer be built.
    auto source = std::make_shared<HttpSource>(
        *Url::Parse(url.empty() ? "http://127.0.0.1:1/" : url), settings);
    return std::make_unique<Installer>(source, "linux-x64",
                                       aw::test::TestSigner::Development().Keys());
}

// Returns 0 when the operation is done, 2 when "lock" is refused and 3 for an unknown name.
// Exceptions pass through to main, which turns them into 1.
int Run(const std::string& operation, const std::string& folder) {
    const std::unique_ptr<Installer> installer = MakeInstaller();
    if (operation == "apply") {
        // Held to the end of this branch, so recovery, check and apply run under one lock.
        FolderLock lock = FolderLock::Take(folder);
        // Recovery comes first, so that the check plans from the folder as recovery leaves it.
        installer->Recover(folder);
        installer->Apply(folder, installer->CheckAsync(folder, {}));
    } else if (operation == "rollback") {
        installer->Rollback(folder);
    } else if (operation == "repair") {
        installer->RepairAsync(folder, {}, {});
    } else if (operation == "launcher") {
        SelfUpdate::Apply(folder, std::string(Variable("AW_TEST_ENGINE_SOURCE")), "linux-x64",
                          true);
    } else if (operation == "lock") {
        // Comes back only when the lock is refused; a holder hangs until it is killed.
        return HoldLock(folder, std::string(Variable("AW_TEST_ENGINE_REPORT")));
    } else {
        std::fprintf(stderr, "unknown operation %s\n", operation.c_str());
        return 3;
    }
    return 0;
}

}  // namespace

int main() {
    try {
        return Run(std::string(Variable("AW_TEST_ENGINE_OPERATION")),
                   std::string(Variable("AW_TEST_ENGINE_FOLDER")));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
