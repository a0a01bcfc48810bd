/*
 * Checks how launcher settings, two optional strings, travel between memory and launcher.json, and
 * which install folders are accepted. The fixture gives a test its own temporary folder and reads
 * or writes the raw file there, so what Load and Save do is compared with exact bytes. Load and
 * Save take the folder and find the file in it themselves. The JSON layer is also called directly,
 * because its error messages do not show through Load, which answers bad input with defaults. The
 * folder checks return a message, or no value when the folder is acceptable.
 */
#include "core/LauncherSettings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "core/SettingsJson.h"
#include "support/ExpectThrows.h"
#include "support/FileText.h"
#include "support/ReadOnlyFolders.h"
#include "support/TempDir.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

namespace aw {
namespace {

// An argument of std::nullopt leaves that member unset, which the tests keep apart from a member
// set to an empty string.
LauncherSettings Settings(std::optional<std::string> install_folder,
                          std::optional<std::string> update_url) {
    LauncherSettings settings;
    settings.InstallFolder = std::move(install_folder);
    settings.UpdateUrl = std::move(update_url);
    return settings;
}

class LauncherSettingsTest : public ::testing::Test {
protected:
    // Stores the text without going through Save, so a test can put malformed JSON or invalid
    // UTF-8 in place.
    void WriteFile(std::string_view text) const { FileSystem::WriteAllBytes(path_, AsBytes(text)); }
    std::string ReadFile() const { return test::ReadText(path_); }

    test::TempDir dir_;
    // Built from dir_, so it must stay declared after it: members are initialized in declaration
    // order.
    std::string path_ = dir_ / "launcher.json";
};

struct LoadCase {
    const char* Name;
    std::string_view Json;
    LauncherSettings Expected;
};

TEST_F(LauncherSettingsTest, LoadMatchesMemberNamesIgnoringAsciiCase) {
    // Keys that match neither member are skipped along with their nested values. Two spellings of
    // one member both match and the last is kept: "updateUrl": "a" followed by "UpdateURL": "b"
    // gives "b". A null value counts as unset.
    const LoadCase cases[] = {
        {"Exact", R"({"installFolder": "/games", "updateUrl": "https://m.example/u/"})",
         Settings("/games", "https://m.example/u/")},
        {"OtherCase", R"({"UPDATEURL": "https://m.example/u/", "InstallFolder": "/games"})",
         Settings("/games", "https://m.example/u/")},
        {"SchemaAndUnknownKeysIgnored",
         R"({"schema": 1, "extra": {"deep": [1, null]}, "updateUrl": "u"})",
         Settings(std::nullopt, "u")},
        {"LaterOfTwoMatchingKeysWins", R"({"updateUrl": "a", "UpdateURL": "b"})",
         Settings(std::nullopt, "b")},
        {"NullIsNone", R"({"installFolder": null, "updateUrl": null})", LauncherSettings{}},
        {"EmptyObject", "{}", LauncherSettings{}},
        {"EscapesDecoded", R"({"installFolder": "/caf\u00e9 \"x\""})",
         Settings("/caf\xC3\xA9 \"x\"", std::nullopt)},
        // The dotless i upper-cases to I, but only ASCII letters fold here.
        {"NonAsciiLookAlike", "{\"\xC4\xB1nstallFolder\": \"/games\"}", LauncherSettings{}},
    };
    for (const LoadCase& c : cases) {
        WriteFile(c.Json);
        EXPECT_EQ(LauncherSettings::Load(dir_.Path()), c.Expected) << c.Name;
    }
}

TEST_F(LauncherSettingsTest, LoadGivesDefaultsForABadFileAndLeavesItAlone) {
    // Valid JSON of the wrong shape is here beside text the reader refuses: comments, a trailing
    // comma, a byte that is not UTF-8, a byte order mark, a second value after the object and a
    // missing end brace. One bad part discards the whole file, so "/games" is not salvaged from
    // any of them.
    const std::string_view bad_files[] = {
        "null",
        "",
        "  \n",
        R"({"installFolder": 5})",
        R"({"updateUrl": true})",
        R"({"installFolder": {}})",
        R"(["/games"])",
        R"("/games")",
        "// the folder\n{\"installFolder\": \"/games\"}",
        R"({"installFolder": "/games" /* mine */})",
        R"({"installFolder": "/games",})",
        "{\"installFolder\": \"/g\xFF\"}",
        "\xEF\xBB\xBF{\"installFolder\": \"/games\"}",
        R"({"installFolder": "/games"} {})",
        R"({"installFolder": "/games")",
    };
    for (const std::string_view json : bad_files) {
        WriteFile(json);
        EXPECT_EQ(LauncherSettings::Load(dir_.Path()), LauncherSettings{}) << json;
        // Load must not repair or rewrite what it could not understand; the user's text stays
        // until a Save replaces it.
        EXPECT_EQ(ReadFile(), json);
    }
}

TEST_F(LauncherSettingsTest, LoadGivesDefaultsWhenTheFileCannotBeRead) {
    EXPECT_EQ(LauncherSettings::Load(dir_.Path()), LauncherSettings{});
    EXPECT_EQ(LauncherSettings::Load(dir_ / "missing"), LauncherSettings{});
    // Puts a directory where the file belongs, so the name exists but cannot be read as a file.
    // This has to follow the first check, which needs the name to be absent.
    FileSystem::CreateDirectories(path_);
    EXPECT_EQ(LauncherSettings::Load(dir_.Path()), LauncherSettings{});
}

TEST(SettingsJsonTest, ReadNamesWhatIsWrong) {
    // The text null parses as JSON but holds no object, so it gets a message of its own without a
    // position.
    test::ExpectThrows<InvalidDataError>([] { SettingsJson::Read(AsBytes("null")); },
                                         "empty LauncherSettings");
    // Line and byte both count from one, and the byte restarts on each line: two spaces, the
    // quoted 15-byte name, a colon and a space take 19 bytes, so the 5 is byte 20.
    test::ExpectThrows<InvalidDataError>(
        [] { SettingsJson::Read(AsBytes("{\n  \"installFolder\": 5\n}")); },
        "not a valid LauncherSettings: expected a string, found a number at $.installFolder "
        "(line 2, byte 20)");
    // The path names the last member read, while the position is that of the closing brace, the
    // 19th byte.
    test::ExpectThrows<InvalidDataError>(
        [] { SettingsJson::Read(AsBytes("{\"updateUrl\": \"u\",}")); },
        "not a valid LauncherSettings: a trailing comma is not allowed at $.updateUrl (line 1, "
        "byte 19)");
}

TEST(SettingsJsonTest, WritesTheLayoutWithThePlatformsLineEnd) {
    const LauncherSettings settings = Settings("C:\\Games\\A&B <1>", "https://m.example/u/");
    EXPECT_EQ(AsText(SettingsJson::Write(settings, "\r\n")),
              "{\r\n  \"installFolder\": \"C:\\\\Games\\\\A\\u0026B \\u003C1\\u003E\",\r\n"
              "  \"updateUrl\": \"https://m.example/u/\"\r\n}");
    EXPECT_EQ(AsText(SettingsJson::Write(Settings(std::nullopt, "u"), "\n")),
              "{\n  \"updateUrl\": \"u\"\n}");
}

TEST_F(LauncherSettingsTest, SaveWritesOnlyTheMembersThatAreSet) {
    // With nothing set the object has no line breaks, so the expected text needs no PlatformLines.
    LauncherSettings{}.Save(dir_.Path());
    EXPECT_EQ(ReadFile(), "{}");

    Settings("/games/caf\xC3\xA9", std::nullopt).Save(dir_.Path());
    EXPECT_EQ(ReadFile(), test::PlatformLines("{\n  \"installFolder\": \"/games/caf\\u00E9\"\n}"));
    // Save writes under this name first, so a leftover would mean the last step was not finished.
    EXPECT_FALSE(FileSystem::EntryExists(path_ + ".new"));
}

TEST_F(LauncherSettingsTest, SaveThenLoadGivesTheSameSettings) {
    // The cases share one file, so each Save also replaces the one before. The last makes sure an
    // empty string comes back as set and empty, not as unset.
    const LauncherSettings cases[] = {
        LauncherSettings{},
        Settings("/games", "https://m.example/u/"),
        Settings("/sp\xC3\xA4ter/\xF0\x9F\x8E\xAE \"q\" \\ 'a'+`b`\t\x01", std::nullopt),
        Settings(std::nullopt, ""),
    };
    for (const LauncherSettings& settings : cases) {
        settings.Save(dir_.Path());
        EXPECT_EQ(LauncherSettings::Load(dir_.Path()), settings) << ReadFile();
    }
}

TEST_F(LauncherSettingsTest, SaveReplacesAMalformedFile) {
    WriteFile("{\"installFolder\": ");
    Settings(std::nullopt, "https://m.example/u/").Save(dir_.Path());
    EXPECT_EQ(ReadFile(), test::PlatformLines("{\n  \"updateUrl\": \"https://m.example/u/\"\n}"));
}

TEST_F(LauncherSettingsTest, AFailedSaveThrowsAndKeepsTheFile) {
    WriteFile("{\"installFolder\": \"/kept\"}");
    // A directory under the temporary name makes the write fail before launcher.json is touched,
    // which is why the old text must survive.
    FileSystem::CreateDirectories(path_ + ".new");
    test::ExpectThrows<IoError>(
        [&] { Settings("/new", std::nullopt).Save(dir_.Path()); },
        FileSystem::Join(dir_.Path(), "launcher.json.new") + ": Is a directory");
    EXPECT_EQ(ReadFile(), "{\"installFolder\": \"/kept\"}");

    // Save does not create the folder it is given; a missing one is an error, unlike in Load,
    // which returns defaults.
    test::ExpectThrows<FileNotFoundError>([&] { LauncherSettings{}.Save(dir_ / "missing"); },
                                          FileSystem::Join(dir_ / "missing", "launcher.json.new") +
                                              ": " + std::string(test::kMissingFolderText));
}

TEST_F(LauncherSettingsTest, SaveNeverWritesThroughALinkPlantedAtItsNewFile) {
    FileSystem::WriteAllBytes(dir_ / "theirs", AsBytes("theirs"));
    // Opening the temporary name for writing without care would follow this link and overwrite the
    // other file.
    FileSystem::CreateSymlink(dir_ / "theirs", path_ + ".new");

    Settings("/games", std::nullopt).Save(dir_.Path());

    EXPECT_EQ(test::ReadText(dir_ / "theirs"), "theirs");
    // No link target here shows that launcher.json is a file of its own, and not the link moved
    // into place.
    EXPECT_EQ(FileSystem::ReadLink(path_), std::nullopt);
    EXPECT_EQ(ReadFile(), test::PlatformLines("{\n  \"installFolder\": \"/games\"\n}"));
    EXPECT_FALSE(FileSystem::EntryExists(path_ + ".new"));
}

TEST_F(LauncherSettingsTest, SaveIntoAReadOnlyFolderIsDenied) {
    if (!test::ReadOnlyFolders::RefuseWrites()) {
        GTEST_SKIP() << "read-only folders do not refuse this user's writes (the superuser, or "
                        "Windows)";
    }
    FileSystem::CreateDirectories(dir_ / "locked");
    // Mode 0555 drops write permission, so creating launcher.json.new is refused. The assertion
    // ends the test if the mode cannot be set, since the folder would then still accept the file.
    ASSERT_EQ(::chmod((dir_ / "locked").c_str(), 0555), 0);
    test::ExpectThrows<AccessDeniedError>([&] { LauncherSettings{}.Save(dir_ / "locked"); },
                                          dir_ / "locked/launcher.json.new: Permission denied");
    ::chmod((dir_ / "locked").c_str(), 0755);
}

// Platform is passed as text, so Windows and Linux path rules are both checked on whichever system
// runs the tests. A Problem of std::nullopt means the folder is accepted.
struct ProblemCase {
    std::optional<std::string_view> Folder;
    std::string_view Platform;
    std::optional<std::string_view> Problem;
};

constexpr std::string_view kChoose = "Choose a folder.";
constexpr std::string_view kFullPath = "The folder needs a full path.";

TEST(LauncherSettingsProblemTest, EmptyThenFullPathRules) {
    // Blank input is judged first, and Unicode spaces count as blank. Other input is not trimmed,
    // so " /games" fails because it begins with a space. On Windows a full path needs a drive
    // letter, colon and separator, or a server and share: "C:Games" depends on the drive's current
    // folder, and "\Games" on the current drive.
    const ProblemCase cases[] = {
        {std::nullopt, "linux-x64", kChoose},
        {"", "linux-x64", kChoose},
        {" \t\r\n", "linux-x64", kChoose},
        {"\xC2\xA0\xE3\x80\x80", "win-x64", kChoose},  // no-break and ideographic spaces
        {"games", "linux-x64", kFullPath},
        {"./games", "linux-x64", kFullPath},
        {"~/games", "linux-x64", kFullPath},
        {" /games", "linux-x64", kFullPath},
        {"C:\\Games", "linux-x64", kFullPath},
        {"/nowhere/games", "linux-x64", std::nullopt},
        {"/", "linux-x64", std::nullopt},
        {"C:\\Games", "win-x64", std::nullopt},
        {"d:/Games", "win-x64", std::nullopt},
        {"\\\\server\\share\\Games", "win-x64", std::nullopt},
        {"//server/share", "win-x64", std::nullopt},
        {"C:Games", "win-x64", kFullPath},
        {"C:", "win-x64", kFullPath},
        {"1:\\Games", "win-x64", kFullPath},
        {"\\Games", "win-x64", kFullPath},
        {"/games", "win-x64", kFullPath},
        {"Games", "win-x64", kFullPath},
    };
    for (const ProblemCase& c : cases) {
        EXPECT_EQ(LauncherSettings::Problem(c.Folder, c.Platform), c.Problem)
            << c.Folder.value_or("(none)") << " on " << c.Platform;
    }
}

TEST(LauncherSettingsProblemTest, RefusesAGitCheckoutOrAClientFolderInOne) {
    constexpr std::string_view kGit =
        "That folder is a git checkout; the launcher never changes one.";
    test::TempDir dir;
    // A .git entry counts in the folder itself or in its client subfolder; a client folder without
    // one is fine.
    FileSystem::CreateDirectories(dir / "plain/client");
    FileSystem::CreateDirectories(dir / "repo/.git");
    FileSystem::CreateDirectories(dir / "nested/client/.git");
    FileSystem::CreateDirectories(dir / "worktree");
    // In a linked worktree .git is a file, not a directory, so either kind has to be recognized.
    FileSystem::WriteAllBytes(dir / "worktree/.git", AsBytes("gitdir: /elsewhere\n"));
    FileSystem::CreateDirectories(dir / "dangling/client");
    // The target is never created, so a check that follows links would report nothing here and
    // miss the checkout.
    FileSystem::CreateSymlink(dir / "gone", dir / "dangling/client/.git");

    EXPECT_EQ(LauncherSettings::Problem(dir / "plain"), std::nullopt);
    EXPECT_EQ(LauncherSettings::Problem(dir / "repo"), kGit);
    EXPECT_EQ(LauncherSettings::Problem(dir / "nested"), kGit);
    EXPECT_EQ(LauncherSettings::Problem(dir / "worktree"), kGit);
    // A name the system refuses to look up is no checkout.
    EXPECT_EQ(LauncherSettings::Problem(dir / std::string(300, 'a')), std::nullopt);
    // Kept last so that the expectations above have already run when the test is skipped.
    if (!FileSystem::ReadLink(dir / "dangling/client/.git")) {
        GTEST_SKIP() << "the system made no symbolic link (Wine's CreateSymbolicLinkW): "
                        "links are left to a real Windows";
    }
    EXPECT_EQ(LauncherSettings::Problem(dir / "dangling"), kGit);
}

}  // namespace
}  // namespace aw
