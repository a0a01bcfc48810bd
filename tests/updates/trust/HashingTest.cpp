#include "updates/trust/Hashing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "support/FileText.h"
#include "support/TempDir.h"
#include "updates/base/Bytes.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/Sha256.h"

namespace aw {
namespace {

constexpr std::string_view kEmptyDigest =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

struct IsSha256Case {
    std::optional<std::string> text;
    bool expected;
    const char* why;
};

TEST(HashingTest, IsSha256AcceptsOnlySixtyFourLowerCaseHexDigits) {
    const std::string digits = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    const auto with = [&](std::size_t index, char c) {
        std::string text = digits;
        text[index] = c;
        return text;
    };
    const IsSha256Case cases[] = {
        {digits, true, "64 lower-case digits"},
        {std::string(kEmptyDigest), true, "a real digest"},
        {std::nullopt, false, "none"},
        {"", false, "empty"},
        {digits.substr(1), false, "63 characters"},
        {digits + "0", false, "65 characters"},
        {with(10, 'A'), false, "upper-case digit"},
        {with(63, 'F'), false, "upper-case last digit"},
        {with(0, 'g'), false, "letter after f"},
        {with(5, ' '), false, "space"},
        {with(32, '\0'), false, "NUL"},
        {with(20, '\xC3'), false, "non-ASCII byte"},
        {with(40, '/'), false, "character before 0"},
        {with(40, ':'), false, "character after 9"},
        {with(40, '`'), false, "character before a"},
    };
    for (const IsSha256Case& test : cases) {
        EXPECT_EQ(Hashing::IsSha256(test.text), test.expected) << test.why;
    }
}

TEST(HashingTest, Sha256FileOfAnEmptyFileIsTheDigestOfNothing) {
    test::TempDir temp;
    FileSystem::WriteAllBytes(temp / "empty", {});
    EXPECT_EQ(Hashing::Sha256File(temp / "empty"), kEmptyDigest);
}

TEST(HashingTest, Sha256FileHashesEveryByteOfAFileLargerThanItsBuffer) {
    // Several buffers' worth and a partial one, with no repeating period that
    // a lost or doubled chunk could hide in.
    Bytes content(3 * 1024 * 1024 + 12345);
    std::uint32_t state = 1;
    for (std::byte& value : content) {
        state = state * 1664525u + 1013904223u;
        value = static_cast<std::byte>(state >> 24);
    }
    test::TempDir temp;
    FileSystem::WriteAllBytes(temp / "large", content);
    EXPECT_EQ(Hashing::Sha256File(temp / "large"), Sha256Hex(content));
}

TEST(HashingTest, Sha256FileOfAMissingFileIsFileNotFound) {
    test::TempDir temp;
    const std::string path = temp / "missing";
    try {
        Hashing::Sha256File(path);
        FAIL() << "no error for a missing file";
    } catch (const FileNotFoundError& error) {
        EXPECT_EQ(std::string(error.what()), path + ": " + std::string(test::kMissingFileText));
    }
}

TEST(HashingTest, Sha256FileOfAFolderIsAnIoErrorNotADigest) {
    test::TempDir temp;
    try {
        Hashing::Sha256File(temp.Path());
        FAIL() << "a digest for a folder";
    } catch (const IoError& error) {
        EXPECT_EQ(std::string(error.what()), temp.Path() + ": Is a directory");
    }
}

}  // namespace
}  // namespace aw
