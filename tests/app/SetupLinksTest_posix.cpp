#include <gtest/gtest.h>

#include "app/Setup.h"
#include "support/ExpectThrows.h"
#include "support/TempDir.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

// Shell links are COM objects of Windows; the Windows build's own tests
// (ShortcutTest_win.cpp) make and read them.
TEST(SetupLinksTest, ShellLinksNeedTheWindowsBuild) {
    const test::TempDir dir;
    test::ExpectThrows<InvalidOperationError>(
        [&] { Setup::MakeShortcuts("/games/aw/AshfenWarden.exe", "win-x64", dir / "s"); },
        "shell links are made only by the Windows build");
    EXPECT_FALSE(FileSystem::EntryExists(dir / "s"));
}

}  // namespace
}  // namespace aw
