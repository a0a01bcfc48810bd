#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FileText.h"
#include "support/LauncherFixture.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/LineEnd.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

// A player starts the downloaded launcher from the download folder, which
// holds whatever a web page saved there. A DLL that lies there under the
// name of one the launcher imports must not load: the launcher takes its
// DLLs from the system folder alone. The DLLs planted here mark their loading
// with "<name>.loaded" beside themselves. Those of the window, which loads
// some DLLs only once it shows, are planted by the end-to-end run on a
// display (scripts/windows-e2e).
class LauncherDllsTest : public test::LauncherFixture {
protected:
    // The DLLs that the launcher may load by name and that are no known DLLs
    // of Windows, as its build listed them (tests/cmake/LauncherDlls.cmake):
    // Windows takes its known DLLs from the system folder whatever lies
    // beside the launcher, but Wine has none, so they are not planted.
    static std::vector<std::string> ImportedDlls() {
        std::vector<std::string> names;
        const std::string text = test::ReadText(AW_TEST_LAUNCHER_DLLS);
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\n', start);
            names.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return names;
    }

    // The planted DLLs that some process loaded.
    std::vector<std::string> Loaded() const {
        std::vector<std::string> loaded;
        for (const std::string& name : FileSystem::ListFiles(launcher_folder_)) {
            if (name.ends_with(".loaded")) {
                loaded.push_back(name);
            }
        }
        return loaded;
    }
};

TEST_F(LauncherDllsTest, LoadsNoDllPlantedBesideItUnderTheNameOfOneItImports) {
    const std::vector<std::string> names = ImportedDlls();
    ASSERT_FALSE(names.empty());
    const Bytes planted = FileSystem::ReadAllBytes(AW_TEST_PLANTED_DLL);
    for (const std::string& name : names) {
        FileSystem::WriteAllBytes(FileSystem::Join(launcher_folder_, name), planted);
    }

    const test::LauncherResult result = launcher_.Run({"--version"});
    EXPECT_EQ(result.ExitCode, 0) << result.Output << result.Error;
    EXPECT_EQ(result.Output,
              test::SaidVersion(BuildSettings::LauncherVersion) + std::string(LineEnd()));
    EXPECT_EQ(Loaded(), std::vector<std::string>{});
}

}  // namespace
}  // namespace aw
