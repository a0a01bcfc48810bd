/*
 * Checks that the default folder on Linux is .local/share/ashfenwarden below HOME, or below the
 * home folder in the user database when HOME is unset or empty.
 */
#include "updates/launch/FirstRun.h"

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "support/ScopedVariable.h"

namespace aw {
namespace {

TEST(FirstRunTest, DefaultFolderIsBelowTheHomeFolderOfHomeOrOfTheUserDatabase) {
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    // Copied at once, since getpwuid returns storage that a later lookup may overwrite.
    const std::string database_home = user->pw_dir;
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"/home/player", "/home/player/.local/share/ashfenwarden"},
        {"/home/player/", "/home/player/.local/share/ashfenwarden"},
        {std::nullopt, database_home + "/.local/share/ashfenwarden"},
        {"", database_home + "/.local/share/ashfenwarden"},
    };
    for (const auto& [home, folder] : cases) {
        const test::ScopedVariable variable("HOME", home);
        EXPECT_EQ(FirstRun::DefaultFolder("linux-x64"), folder) << home.value_or("(unset)");
    }
}

}  // namespace
}  // namespace aw
