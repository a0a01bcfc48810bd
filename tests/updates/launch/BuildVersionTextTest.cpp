/*
 * Checks the text by which launcher builds tell each other their version: Of adds a marker for a
 * development build, and VersionOf takes it off again, giving nothing when the text comes from the
 * other kind of build.
 */
#include "updates/launch/BuildVersionText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace aw {
namespace {

TEST(BuildVersionTextTest, ADevelopmentBuildMarksItsVersion) {
    EXPECT_EQ(BuildVersionText::Of("1.0.5", false), "1.0.5");
    EXPECT_EQ(BuildVersionText::Of("1.0.5", true), "1.0.5 (development key)");
}

// The marker must match exactly, with one space and the same case, and what remains must be a
// version of three parts. With the marker doubled, removing one still leaves "1.0.5 (development
// key)", which is no version.
TEST(BuildVersionTextTest, AnotherLaunchersTextGivesItsVersionOnlyFromTheSameKindOfBuild) {
    const struct {
        const char* text;
        std::optional<std::string> from_release;
        std::optional<std::string> from_development;
    } cases[] = {
        {"1.0.5", "1.0.5", std::nullopt},
        {"01.0.5", "01.0.5", std::nullopt},
        {"1.0.5 (development key)", std::nullopt, "1.0.5"},
        {"1.0.5 (Development Key)", std::nullopt, std::nullopt},
        {"1.0.5  (development key)", std::nullopt, std::nullopt},
        {"1.0.5(development key)", std::nullopt, std::nullopt},
        {"1.0.5 (development key) (development key)", std::nullopt, std::nullopt},
        {"1.0.5 (development key)\n", std::nullopt, std::nullopt},
        {" (development key)", std::nullopt, std::nullopt},
        {"(development key)", std::nullopt, std::nullopt},
        {"1.0 (development key)", std::nullopt, std::nullopt},
        {"1.0.5 (release key)", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& test : cases) {
        // The version comes back as written, so "01.0.5" keeps its zero.
        EXPECT_EQ(BuildVersionText::VersionOf(test.text, false), test.from_release) << test.text;
        EXPECT_EQ(BuildVersionText::VersionOf(test.text, true), test.from_development)
            << test.text;
    }
}

}  // namespace
}  // namespace aw
