/*
 * These tests check how UpdateAddress picks the update server and how it stores a new one.
 * Choose() takes the address given by hand if there is one, else the updateUrl saved in
 * launcher.json, else the default, and builds the matching source. Remember() then compares the
 * address a channel names with the saved one and returns a line to log, or nothing when there is
 * nothing to report. The fixture gives each test its own settings folder and collects the log
 * lines, so a test can check the choice, the messages and the bytes left on disk together.
 */
#include "core/UpdateAddress.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/ExpectThrows.h"
#include "support/FileText.h"
#include "support/ReadOnlyFolders.h"
#include "support/TempDir.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"
#include "updates/transport/FallbackSource.h"
#include "updates/transport/HttpSource.h"
#include "updates/transport/UpdateServer.h"

namespace aw {
namespace {

// Written in the normalized form, lower-case host and closing slash, so it can be compared with
// AbsoluteText() directly.
constexpr std::string_view kMirror = "https://mirror.example/u/";

// With nullopt the channel has no updateUrl at all; a RawJson lets a test pass a value that is not
// a string. The default serial reappears in the messages expected from Remember().
ChannelFile ChannelNaming(std::optional<RawJson> update_url, std::int64_t serial = 1234567) {
    ChannelFile channel;
    channel.Serial = serial;
    channel.UpdateUrl = std::move(update_url);
    return channel;
}

// Wraps the address as a JSON string without checking it, so refused addresses can be passed too.
ChannelFile ChannelNaming(std::string_view address, std::int64_t serial = 1234567) {
    RawJson text;
    text.Type = RawJson::Kind::String;
    text.Text = address;
    return ChannelNaming(text, serial);
}

class UpdateAddressTest : public ::testing::Test {
protected:
    void WriteFile(std::string_view text) const { FileSystem::WriteAllBytes(path_, AsBytes(text)); }
    std::string ReadFile() const { return test::ReadText(path_); }
    // The address goes into the JSON unescaped, so it must not contain quotes or backslashes.
    void SaveUpdateUrl(std::string_view url) const {
        WriteFile("{\"updateUrl\": \"" + std::string(url) + "\"}");
    }

    // Passes the fixture's folder even when an address is given by hand, so the tests can see that
    // it is then left out of the result.
    UpdateAddress Choose(std::optional<std::string_view> url_argument = std::nullopt) {
        return UpdateAddress::Choose(url_argument, dir_.Path(), log_);
    }

    const std::string& Default() const { return UpdateServer::Default().AbsoluteText(); }

    // Must stay ahead of path_, which is built from it: members are initialized in the order of
    // their declaration.
    test::TempDir dir_;
    std::string path_ = dir_ / "launcher.json";
    std::vector<std::string> lines_;
    // Lines pile up across calls to Choose(), so a loop that expects exact lines clears lines_
    // before each case.
    UpdateAddress::Log log_ = [this](std::string_view line) { lines_.emplace_back(line); };
};

// The run reads from one server over HTTP: no fallback.
void ExpectPlainSource(const UpdateAddress& address, const std::string& url) {
    EXPECT_EQ(address.Url().AbsoluteText(), url);
    EXPECT_NE(dynamic_cast<const HttpSource*>(address.Source().get()), nullptr);
    EXPECT_EQ(address.Source()->Describe(), url);
}

TEST_F(UpdateAddressTest, WithoutASavedAddressTheDefaultServes) {
    const UpdateAddress address = Choose();
    ExpectPlainSource(address, Default());
    EXPECT_EQ(address.Default().AbsoluteText(), Default());
    EXPECT_EQ(address.SettingsFolder(), dir_.Path());
    EXPECT_FALSE(address.FromArgument());
    EXPECT_TRUE(lines_.empty());
    // Choosing an address does not create the settings file.
    EXPECT_FALSE(FileSystem::EntryExists(path_));
}

TEST_F(UpdateAddressTest, ASavedAddressThatIsTheDefaultNeedsNoFallback) {
    // Each text differs from the default only in the case of scheme or host, in the explicit
    // standard port, or in the missing closing slash. None of these makes it another address, so
    // no line is logged either.
    const std::string_view texts[] = {
        "https://updates.ashfen.example/updates/",
        "HTTPS://Updates.Ashfen.EXAMPLE/updates/",
        "https://updates.ashfen.example:443/updates",
    };
    for (const std::string_view text : texts) {
        SaveUpdateUrl(text);
        ExpectPlainSource(Choose(), Default());
        EXPECT_TRUE(lines_.empty()) << text;
    }
}

TEST_F(UpdateAddressTest, AnotherSavedAddressComesFirstWithTheDefaultAsFallback) {
    struct Case {
        std::string_view Saved;
        std::string Url;
    };
    const Case cases[] = {
        {"https://Mirror.example/u", std::string(kMirror)},
        // Paths compare with their case.
        {"https://updates.ashfen.example/Updates/", "https://updates.ashfen.example/Updates/"},
    };
    for (const Case& c : cases) {
        lines_.clear();
        SaveUpdateUrl(c.Saved);
        const UpdateAddress address = Choose();
        EXPECT_EQ(address.Url().AbsoluteText(), c.Url);
        EXPECT_FALSE(address.FromArgument());
        const auto* fallback = dynamic_cast<const FallbackSource*>(address.Source().get());
        // Stops the test here if the cast failed, since the lines below dereference the pointer.
        ASSERT_NE(fallback, nullptr) << c.Saved;
        // Choosing builds both sources but does not yet settle which of them serves the run.
        EXPECT_FALSE(fallback->Decided());
        EXPECT_EQ(fallback->Describe(), c.Url);
        EXPECT_EQ(fallback->Primary()->Describe(), c.Url);
        EXPECT_EQ(fallback->Secondary()->Describe(), Default());
        EXPECT_EQ(lines_,
                  std::vector<std::string>{"update address " + c.Url + " (launcher.json); " +
                                           Default() + " if it fails"});
    }
}

TEST_F(UpdateAddressTest, ARefusedSavedAddressIsLoggedAndKept) {
    struct Case {
        std::string_view Saved;
        std::string_view Reason;
    };
    // Rules for a saved address are stricter than for one given by hand: plain http and a query
    // are refused here but accepted on the command line. An empty string counts as a refused
    // address, not as a missing key.
    const Case cases[] = {
        {"http://mirror.example/u/", "not an https:// URL"},
        {"", "empty"},
        {"https://mirror.example/u/?beta", "it has a query or fragment"},
        {"mirror.example/u/", "not an absolute URL"},
    };
    for (const Case& c : cases) {
        lines_.clear();
        SaveUpdateUrl(c.Saved);
        // The refused text must survive byte for byte, so the whole file is compared, not just the
        // key.
        const std::string before = ReadFile();
        ExpectPlainSource(Choose(), Default());
        EXPECT_EQ(lines_, std::vector<std::string>{
                              "launcher.json: updateUrl \"" + std::string(c.Saved) +
                              "\" ignored (" + std::string(c.Reason) + "); using " + Default()});
        EXPECT_EQ(ReadFile(), before);
    }
}

TEST_F(UpdateAddressTest, NoLogFunctionNoSettingsFolderOrAnotherDefault) {
    SaveUpdateUrl(kMirror);
    const UpdateAddress quiet = UpdateAddress::Choose(std::nullopt, dir_.Path(), nullptr);
    EXPECT_NE(dynamic_cast<const FallbackSource*>(quiet.Source().get()), nullptr);
    // This address is refused, which would normally log a line, so the call below also covers a
    // refusal with no log function to report to.
    SaveUpdateUrl("http://mirror.example/u/");
    ExpectPlainSource(UpdateAddress::Choose(std::nullopt, dir_.Path(), {}), Default());

    const UpdateAddress no_folder = UpdateAddress::Choose(std::nullopt, std::nullopt, log_);
    ExpectPlainSource(no_folder, Default());
    EXPECT_EQ(no_folder.SettingsFolder(), std::nullopt);
    // Only the call without a settings folder was given log_ so far, and it has nothing to report.
    EXPECT_TRUE(lines_.empty());

    // The saved address now equals the default passed in, so the source is plain although it
    // differs from the built-in default.
    SaveUpdateUrl(kMirror);
    const UpdateAddress mirror_default =
        UpdateAddress::Choose(std::nullopt, dir_.Path(), log_, Url::Parse(kMirror));
    ExpectPlainSource(mirror_default, std::string(kMirror));
    EXPECT_EQ(mirror_default.Default().AbsoluteText(), kMirror);
}

TEST_F(UpdateAddressTest, UrlArgumentTakesAnyHttpUrlWithoutReadingTheSettings) {
    // Reading this address would log a refusal, so the empty lines_ at the end shows that the
    // settings were not consulted.
    SaveUpdateUrl("http://refused.example/");
    struct Case {
        std::string_view Argument;
        std::string_view Url;
    };
    // Scheme, host and standard port are normalized as for a saved address, but the path is kept
    // as given: "/u" gets no closing slash, and a query stays.
    const Case cases[] = {
        {"https://mirror.example/u/", "https://mirror.example/u/"},
        {"http://127.0.0.1:8080/updates/", "http://127.0.0.1:8080/updates/"},
        {"https://mirror.example/u/?channel=beta", "https://mirror.example/u/?channel=beta"},
        {"HTTP://Mirror.Example:80/u", "http://mirror.example/u"},
    };
    for (const Case& c : cases) {
        const UpdateAddress address = Choose(c.Argument);
        EXPECT_EQ(address.Url().AbsoluteText(), c.Url);
        EXPECT_TRUE(address.FromArgument());
        // The folder was passed in but is dropped for an address given by hand, and Remember()
        // saves nothing for such an address.
        EXPECT_EQ(address.SettingsFolder(), std::nullopt);
        EXPECT_EQ(address.Default().AbsoluteText(), Default());
        EXPECT_NE(dynamic_cast<const HttpSource*>(address.Source().get()), nullptr);
    }
    EXPECT_TRUE(lines_.empty());
}

TEST_F(UpdateAddressTest, UrlArgumentThatIsNotAnAbsoluteHttpUrlIsRefused) {
    const std::string_view arguments[] = {
        "ftp://mirror.example/u/", "/updates/", "mirror.example/u/", "", "file:///srv/updates/",
    };
    for (const std::string_view argument : arguments) {
        test::ExpectThrows<InvalidOperationError>(
            [&] { Choose(argument); },
            "--url " + std::string(argument) + ": not an absolute http(s) URL");
    }
    // \xFF is not valid UTF-8; the message shows U+FFFD, the replacement character, in its place.
    test::ExpectThrows<InvalidOperationError>(
        [&] { Choose("ftp://\xFF/"); }, "--url ftp://\xEF\xBF\xBD/: not an absolute http(s) URL");
}

TEST_F(UpdateAddressTest, RememberSavesANewAddressForTheNextStart) {
    const UpdateAddress address = Choose();
    EXPECT_EQ(address.Remember(ChannelNaming("https://Mirror.example/u")),
              "update address https://mirror.example/u/ (channel serial 1234567) saved to "
              "launcher.json; used from the next start");
    EXPECT_EQ(ReadFile(),
              test::PlatformLines("{\n  \"updateUrl\": \"https://mirror.example/u/\"\n}"));
    // Saving does not change the running choice: this object keeps the default it started with.
    EXPECT_EQ(address.Url().AbsoluteText(), Default());
}

TEST_F(UpdateAddressTest, RememberRemovesTheKeyWhenTheChannelNamesTheDefault) {
    // The key is spelled "UpdateUrl" here and is still found and removed, so its case does not
    // matter. The other setting has to survive the rewrite.
    WriteFile(R"({"installFolder": "/games", "UpdateUrl": "https://mirror.example/u/"})");
    EXPECT_EQ(Choose().Remember(ChannelNaming("https://UPDATES.ashfen.example/updates")),
              "update address " + Default() +
                  " (channel serial 1234567) saved to launcher.json; used from the next start");
    EXPECT_EQ(ReadFile(), test::PlatformLines("{\n  \"installFolder\": \"/games\"\n}"));
}

TEST_F(UpdateAddressTest, RememberLeavesTheFileAloneWhenNothingChanges) {
    struct Case {
        const char* Name;
        std::string_view File;  // none written when empty
        ChannelFile Channel;
    };
    RawJson null_value;
    // A save would rewrite the file with indented lines, as the tests above expect, so compact
    // text that stays compact shows that no write took place. When the default is named while a
    // refused address is saved, that address stays in the file, since the default is already in
    // use.
    const Case cases[] = {
        {"SameAsSaved", R"({"UPDATEURL":"https://mirror.example/u/"})",
         ChannelNaming("https://MIRROR.example/u")},
        {"DefaultWithoutSaved", "", ChannelNaming(Default())},
        {"DefaultWhileSavedIsRefused", R"({"updateUrl":"http://mirror.example/u/"})",
         ChannelNaming(Default())},
        {"NoAddress", R"({"updateUrl":"https://mirror.example/u/"})", ChannelNaming(std::nullopt)},
        {"NullAddress", R"({"updateUrl":"https://mirror.example/u/"})", ChannelNaming(null_value)},
    };
    for (const Case& c : cases) {
        // Each case starts without a file, so that one left by the case before cannot decide the
        // result.
        FileSystem::RemoveFile(path_);
        if (!c.File.empty()) {
            WriteFile(c.File);
        }
        EXPECT_EQ(Choose().Remember(c.Channel), std::nullopt) << c.Name;
        EXPECT_EQ(FileSystem::EntryExists(path_), !c.File.empty()) << c.Name;
        if (!c.File.empty()) {
            EXPECT_EQ(ReadFile(), c.File) << c.Name;
        }
    }
}

TEST_F(UpdateAddressTest, RememberIgnoresAnUnusableChannelAddress) {
    SaveUpdateUrl(kMirror);
    const std::string before = ReadFile();
    // The second unusable value is a JSON number; its message leaves the value out, while a
    // refused string is quoted.
    RawJson number;
    number.Type = RawJson::Kind::Number;
    number.Text = "42";
    const UpdateAddress address = Choose();
    EXPECT_EQ(address.Remember(ChannelNaming("ftp://other.example/u/")),
              "the channel's updateUrl \"ftp://other.example/u/\": not an https:// URL; ignored");
    EXPECT_EQ(address.Remember(ChannelNaming(number)),
              "the channel's updateUrl is not a string; ignored");
    EXPECT_EQ(ReadFile(), before);
}

TEST_F(UpdateAddressTest, RememberNeverSavesAnAddressGivenByHand) {
    const UpdateAddress address = Choose("https://mirror.example/u/");
    EXPECT_EQ(address.Remember(ChannelNaming("https://other.example/u/")), std::nullopt);
    // The same unusable address gives a message in the test above; with an address given by hand,
    // Remember() returns nothing before it comes to that.
    EXPECT_EQ(address.Remember(ChannelNaming("ftp://other.example/u/")), std::nullopt);
    EXPECT_FALSE(FileSystem::EntryExists(path_));

    const UpdateAddress no_folder = UpdateAddress::Choose(std::nullopt, std::nullopt, log_);
    EXPECT_EQ(no_folder.Remember(ChannelNaming("https://other.example/u/")), std::nullopt);
}

TEST_F(UpdateAddressTest, RememberReportsAFailedSaveAndKeepsTheFile) {
    WriteFile(R"({"installFolder": "/games"})");
    // A folder now occupies the name that the save writes to first, so the write fails before
    // launcher.json is touched and the old settings remain.
    FileSystem::CreateDirectories(path_ + ".new");
    EXPECT_EQ(Choose().Remember(ChannelNaming(kMirror)),
              "could not save the update address https://mirror.example/u/ to launcher.json: " +
                  FileSystem::Join(dir_.Path(), "launcher.json.new") + ": Is a directory");
    EXPECT_EQ(ReadFile(), R"({"installFolder": "/games"})");

    const std::string gone = dir_ / "gone";
    FileSystem::CreateDirectories(gone);
    const UpdateAddress address = UpdateAddress::Choose(std::nullopt, gone, log_);
    // The folder exists when the address is chosen and is gone when it is saved, so the write
    // fails on the missing folder. Remember() returns this as a line and does not throw.
    FileSystem::RemoveTree(gone);
    EXPECT_EQ(address.Remember(ChannelNaming(kMirror)),
              "could not save the update address https://mirror.example/u/ to launcher.json: " +
                  FileSystem::Join(gone, "launcher.json.new") + ": " +
                  std::string(test::kMissingFolderText));
}

TEST_F(UpdateAddressTest, RememberReportsAReadOnlyFolder) {
    // Permission bits do not stop the superuser, so the save would succeed there and the expected
    // message would not come.
    if (!test::ReadOnlyFolders::RefuseWrites()) {
        GTEST_SKIP() << "read-only folders do not refuse this user's writes (the superuser, or "
                        "Windows)";
    }
    const UpdateAddress address = Choose();
    // Without write permission on the folder no new file can be created in it, though it can still
    // be read and entered.
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0555), 0);
    // The result is stored first, so the folder is writable again before the comparison.
    const std::optional<std::string> line = address.Remember(ChannelNaming(kMirror));
    ::chmod(dir_.Path().c_str(), 0755);
    EXPECT_EQ(line,
              "could not save the update address https://mirror.example/u/ to "
              "launcher.json: " +
                  path_ + ".new: Permission denied");
}

}  // namespace
}  // namespace aw
