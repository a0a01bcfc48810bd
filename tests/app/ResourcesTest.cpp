/*
 * Checks that a packaged icon is found under its exact name with the same bytes as the asset in
 * the source tree.
 */
#include "app/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

TEST(ResourcesTest, TheIconIsPackagedByteForByte) {
    const auto icon = Resources::Find("awicon-256.png");
    // Stops here if nothing was found, since the comparison dereferences the result.
    ASSERT_TRUE(icon);
    const Bytes asset =
        FileSystem::ReadAllBytes(AW_TEST_SUPPORT_DIR "/../../src/app/assets/awicon-256.png");
    EXPECT_TRUE(std::ranges::equal(*icon, asset));
}

TEST(ResourcesTest, NamesMatchExactly) {
    for (const char* name : {"AWICON-256.png", "awicon-256", "assets/awicon-256.png", ""}) {
        EXPECT_FALSE(Resources::Find(name)) << name;
    }
}

}  // namespace
}  // namespace aw
