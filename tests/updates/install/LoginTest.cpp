/*
 * Exercises the parsing of a channel's login values and the login.json that the installer keeps
 * from them. The parse cases turn a JSON text into a raw value, hand it to Login::Parse and
 * compare either the map's keys or the refusal. The file cases send a serial and values through
 * Installer::UpdateLogin, then look at the lines collected in log_, the text on disk and what
 * Login::Read makes of it. Where a case has two updates to compare, the first one writes serial 3
 * and the log is cleared, so that only the second step's lines count.
 */
#include "updates/install/Login.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/ExpectThrows.h"
#include "support/FileIdentity.h"
#include "support/FileText.h"
#include "support/RawJsonText.h"
#include "support/TempDir.h"
#include "updates/base/Errors.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"
#include "updates/transport/HttpSource.h"

namespace aw::test {
namespace {

// Meets the rule of 64 lowercase hex digits. Being a letter, 'c' also lets a case break the rule
// by changing one digit to 'C'.
const std::string kHash(64, 'c');

// The JSON of one version's values.
std::string Values(std::string_view build, std::string_view hash = kHash) {
    // Both arguments go into the JSON unescaped, so a case can pass an escape: "tab\\there"
    // arrives as \t inside the JSON string and is a tab once parsed. A bare quote would end the
    // string early.
    return R"({"build": ")" + std::string(build) + R"(", "assetsHash": ")" + std::string(hash) +
           R"("})";
}

// An empty Refusal marks an accepted row; only then is Versions compared. The "{}" row leaves both
// empty: accepted, with no versions.
struct ParseCase {
    std::string Json;
    std::vector<std::string> Versions;  // the map's keys in order, when accepted
    std::string Refusal;                // the message, when refused
};

// GoogleTest finds this overload by argument-dependent lookup and prints a failing row as its JSON
// instead of as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.Json;
}

class LoginParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(LoginParseTest, AcceptsOrRefusesWithTheFirstProblem) {
    const ParseCase& c = GetParam();
    const std::optional<RawJson> login = RawJsonOf(c.Json);
    if (!c.Refusal.empty()) {
        ExpectThrows<InvalidDataError>([&] { Login::Parse(login); }, c.Refusal);
        return;
    }
    // Walks the map in its own order, so the comparison below checks the sorting too: "10" comes
    // before "9" because keys compare as text, '1' before '9'.
    std::vector<std::string> versions;
    for (const auto& [version, values] : Login::Parse(login)) {
        versions.push_back(version);
        EXPECT_EQ(values.AssetsHash, kHash);
    }
    EXPECT_EQ(versions, c.Versions);
}

// The longest build accepted; the refused row adds one more 'x' to make 129.
const std::string kBuild128(128, 'x');

// Rows sit on both sides of each limit: 8 digits pass and 9 do not, 128 characters pass while 0
// and 129 do not, 63 hash digits are too few. An unknown member is ignored and a repeated "build"
// is accepted, but a repeated version is refused. U+0661 is a digit in Unicode yet not an ASCII
// one; its row gives it as a JSON escape, and the message holds the decoded character.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginParseTest,
    ::testing::Values(
        ParseCase{"{}", {}, ""},
        ParseCase{
            R"({"10": )" + Values("b10") + R"(, "9": )" + Values("b9") + "}", {"10", "9"}, ""},
        ParseCase{R"({"12345678": )" + Values("b") + "}", {"12345678"}, ""},
        ParseCase{R"({"0": )" + Values(kBuild128) + "}", {"0"}, ""},
        ParseCase{R"({"1": )" + Values(" a build with spaces ~") + "}", {"1"}, ""},
        ParseCase{
            R"({"1": {"build": "b", "assetsHash": ")" + kHash + R"(", "more": [1]}})", {"1"}, ""},
        ParseCase{
            R"({"1": {"build": 5, "build": "b", "assetsHash": ")" + kHash + R"("}})", {"1"}, ""},
        ParseCase{"null", {}, "login is not an object"},
        ParseCase{"[]", {}, "login is not an object"},
        ParseCase{R"("1")", {}, "login is not an object"},
        ParseCase{
            R"({"1.2": )" + Values("b") + "}", {}, R"("1.2" is not a client version (digits))"},
        ParseCase{R"({"": )" + Values("b") + "}", {}, R"("" is not a client version (digits))"},
        ParseCase{R"({"123456789": )" + Values("b") + "}",
                  {},
                  R"("123456789" is not a client version (digits))"},
        ParseCase{R"({"-1": )" + Values("b") + "}", {}, R"("-1" is not a client version (digits))"},
        ParseCase{R"({" 1": )" + Values("b") + "}", {}, R"(" 1" is not a client version (digits))"},
        ParseCase{R"({"\u0661": )" + Values("b") + "}",
                  {},
                  "\"\u0661\" is not a client version (digits)"},
        ParseCase{
            R"({"1": )" + Values("a") + R"(, "1": )" + Values("b") + "}", {}, "1 is there twice"},
        ParseCase{R"({"1": "b"})", {}, "1: not an object"},
        ParseCase{R"({"1": null})", {}, "1: not an object"},
        ParseCase{R"({"1": )" + Values(kBuild128 + "x") + "}",
                  {},
                  "1: the build is not 1 to 128 printable ASCII characters"},
        ParseCase{R"({"1": )" + Values("") + "}",
                  {},
                  "1: the build is not 1 to 128 printable ASCII characters"},
        ParseCase{R"({"1": {"assetsHash": ")" + kHash + R"("}})",
                  {},
                  "1: the build is not 1 to 128 printable ASCII characters"},
        ParseCase{R"({"1": {"build": 7, "assetsHash": ")" + kHash + R"("}})",
                  {},
                  "1: the build is not 1 to 128 printable ASCII characters"},
        ParseCase{R"({"1": )" + Values("tab\\there") + "}",
                  {},
                  "1: the build is not 1 to 128 printable ASCII characters"},
        ParseCase{R"({"1": )" + Values("del\\u007f") + "}",
                  {},
                  "1: the build is not 1 to 128 printable ASCII characters"},
        ParseCase{R"({"1": )" + Values("caf\u00e9") + "}",
                  {},
                  "1: the build is not 1 to 128 printable ASCII characters"},
        ParseCase{R"({"1": )" + Values("b", std::string(63, 'c') + "C") + "}",
                  {},
                  "1: the assets hash is not 64 lowercase hex digits"},
        ParseCase{R"({"1": )" + Values("b", std::string(63, 'c')) + "}",
                  {},
                  "1: the assets hash is not 64 lowercase hex digits"},
        ParseCase{
            R"({"1": {"build": "b"}})", {}, "1: the assets hash is not 64 lowercase hex digits"},
        // Document order decides which problem is reported.
        ParseCase{R"({"2": )" + Values("") + R"(, "1": "x"})",
                  {},
                  "2: the build is not 1 to 128 printable ASCII characters"}));

// Calls the rule check directly, without JSON: nullopt means that nothing is wrong, and missing
// values are a problem of their own.
TEST(LoginProblemTest, NamesTheRuleBroken) {
    EXPECT_EQ(Login::Problem("7", LoginValues{"b", kHash}), std::nullopt);
    EXPECT_EQ(Login::Problem("7", std::nullopt), "7: no values");
    // Both the version and the values are wrong here; the version is judged first.
    EXPECT_EQ(Login::Problem("x7", std::nullopt), R"("x7" is not a client version (digits))");
}

// A client folder and an installer whose log is kept; UpdateLogin is what the
// check calls.
class LoginFileTest : public ::testing::Test {
protected:
    // Without login_json the channel's Login stays unset, while the text "null" gives it a JSON
    // null. The two are different inputs, and both must count as having no values.
    void Update(std::int64_t serial, std::optional<std::string> login_json) {
        ChannelFile channel;
        channel.Serial = serial;
        if (login_json) {
            channel.Login = RawJsonOf(*login_json);
        }
        installer_.UpdateLogin(client_, channel);
    }

    std::string FileText() const { return ReadText(Login::FilePath(client_)); }

    // Tells a rewritten file from an untouched one where the text would be the same. Zero fails
    // the test, since two zeros would compare equal and hide a rewrite.
    std::uint64_t Identity() const {
        const std::uint64_t identity = FileIdentity(Login::FilePath(client_));
        EXPECT_NE(identity, 0u);
        return identity;
    }

    // Puts text in place without the installer, so the state folder has to be made first.
    void WriteFile(std::string_view text) const {
        FileSystem::CreateDirectories(client_ + "/.aw");
        FileSystem::WriteAllBytes(Login::FilePath(client_), AsBytes(text));
    }

    // The order of these members matters: client_ is built from temp_, and the installer's
    // callback appends to log_, so both are declared before what uses them and outlive it.
    TempDir temp_;
    const std::string client_ = temp_ / "client";
    std::vector<std::string> log_;
    Installer installer_{std::make_shared<HttpSource>(*Url::Parse("http://127.0.0.1:9/")),
                         "linux-x64", std::nullopt,
                         [this](std::string_view line) { log_.emplace_back(line); }};
};

// Lists 9 before 10, the reverse of the sorted order, so output that merely kept the document's
// order would fail.
const std::string kTwoVersions = R"({"9": )" + Values("b9") + R"(, "10": )" + Values("b10") + "}";

TEST_F(LoginFileTest, WritesTheVersionsInOrdinalOrderAndSaysWhich) {
    Update(3, kTwoVersions);

    EXPECT_EQ(log_, std::vector<std::string>{"login values of serial 3 written: 10, 9"});
    EXPECT_EQ(FileText(), PlatformLines("{\n"
                                        "  \"schema\": 1,\n"
                                        "  \"serial\": 3,\n"
                                        "  \"login\": {\n"
                                        "    \"10\": {\n"
                                        "      \"build\": \"b10\",\n"
                                        "      \"assetsHash\": \"" +
                                        kHash +
                                        "\"\n"
                                        "    },\n"
                                        "    \"9\": {\n"
                                        "      \"build\": \"b9\",\n"
                                        "      \"assetsHash\": \"" +
                                        kHash +
                                        "\"\n"
                                        "    }\n"
                                        "  }\n"
                                        "}"));
    // The new text is written under this name first; none of it may stay behind.
    EXPECT_FALSE(FileSystem::EntryExists(Login::FilePath(client_) + ".new"));
    const std::optional<LoginFile> read = Login::Read(client_);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Serial, 3);
    EXPECT_EQ(read->Login->at("10"), (LoginValues{"b10", kHash}));
}

// With serial and values both equal, the file is not even replaced by an identical one, which the
// identity shows and the text could not.
TEST_F(LoginFileTest, TheSameValuesAgainWriteAndLogNothing) {
    Update(3, kTwoVersions);
    const std::uint64_t first = Identity();
    log_.clear();

    Update(3, kTwoVersions);

    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(Identity(), first);
}

// An equal serial alone does not stop a write; the values are compared too. The new map replaces
// the old one whole, so the log names 9 and no longer 10.
TEST_F(LoginFileTest, AnEqualSerialWithOtherValuesRewritesTheFile) {
    Update(3, kTwoVersions);
    log_.clear();

    Update(3, R"({"9": )" + Values("b9 again") + "}");

    EXPECT_EQ(log_, std::vector<std::string>{"login values of serial 3 written: 9"});
    EXPECT_EQ(Login::Read(client_)->Login->at("9").Build, "b9 again");
}

TEST_F(LoginFileTest, ALowerSerialKeepsTheFileWhateverTheChannelCarries) {
    Update(3, kTwoVersions);
    const std::string before = FileText();
    log_.clear();

    // Missing values would remove the file under a higher serial; under a lower one they must not,
    // so the serial is judged before the values. Each of the two updates logs its own line.
    Update(2, std::nullopt);
    Update(2, R"({"1": )" + Values("b1") + "}");

    const std::string kept =
        "login values: the channel's serial 2 is lower than login.json's 3; kept";
    EXPECT_EQ(log_, (std::vector<std::string>{kept, kept}));
    EXPECT_EQ(FileText(), before);
}

TEST_F(LoginFileTest, AChannelWithoutValuesRemovesTheFileOnce) {
    Update(3, kTwoVersions);
    log_.clear();

    Update(4, "null");
    // The file is already gone by now, so this second update has nothing to remove and adds no
    // line.
    Update(5, std::nullopt);

    EXPECT_EQ(log_,
              std::vector<std::string>{"login values: the channel has none; login.json removed"});
    EXPECT_FALSE(FileSystem::EntryExists(Login::FilePath(client_)));
}

TEST_F(LoginFileTest, RefusedValuesLeaveTheFileAsItIs) {
    Update(3, kTwoVersions);
    const std::string before = FileText();
    log_.clear();

    // Serial 4 would be high enough to replace 3, so it is the bad version alone that stops the
    // write. The old file stays whole, its serial included.
    Update(4, R"({"1.2": )" + Values("b") + "}");

    EXPECT_EQ(log_, std::vector<std::string>{
                        R"(login values refused ("1.2" is not a client version (digits)); )"
                        "login.json left as it is"});
    EXPECT_EQ(FileText(), before);
}

// An empty object is a value, unlike null: the file is written with an empty map, and the log's
// list of versions ends right after the colon and space.
TEST_F(LoginFileTest, AnEmptyObjectWritesAnEmptyMap) {
    Update(3, "{}");

    EXPECT_EQ(log_, std::vector<std::string>{"login values of serial 3 written: "});
    EXPECT_EQ(FileText(),
              PlatformLines("{\n  \"schema\": 1,\n  \"serial\": 3,\n  \"login\": {}\n}"));
}

// The damaged texts are a JSON cut short, a serial of the wrong type, a byte that is never valid
// UTF-8, and an empty file. Had the 99 in the first one counted, serial 3 would be lower and the
// update would be held back. Each round overwrites the good file of the round before.
TEST_F(LoginFileTest, AFileThatIsNotValidCountsAsAbsent) {
    for (const std::string_view damaged :
         {R"({"schema": 1, "serial": 99, "login": {)", R"({"serial": "99"})", "\xff", ""}) {
        WriteFile(damaged);
        EXPECT_EQ(Login::Read(client_), std::nullopt) << damaged;
        log_.clear();

        Update(3, kTwoVersions);

        EXPECT_EQ(log_, std::vector<std::string>{"login values of serial 3 written: 10, 9"});
        EXPECT_EQ(Login::Read(client_)->Serial, 3);
    }
}

TEST_F(LoginFileTest, ADiskFailureIsLoggedAndNotThrown) {
    FileSystem::CreateDirectories(client_);
    FileSystem::WriteAllBytes(client_ + "/.aw", AsBytes("a file where the state folder goes"));

    Update(3, kTwoVersions);

    // Stops the test here if the log is empty, because log_[0] is read below.
    ASSERT_EQ(log_.size(), 1u);
    // The system's own words for a file where a folder must be.
    const std::string not_a_folder =
        BuildSettings::Platform == "win-x64" ? "File already exists" : "Not a directory";
    // Two paths appear: the file that was to be updated, then the one the system objected to,
    // which is the state folder itself.
    EXPECT_EQ(log_[0], "could not update " + client_ + NativePath("/.aw/login.json") + ": " +
                           client_ + NativePath("/.aw") + ": " + not_a_folder);
}

// The client folder is kept as given and only the appended part takes the platform's separators.
// Reading below a folder that does not exist gives nullopt and does not throw.
TEST(LoginPathTest, LiesInTheStateFolder) {
    EXPECT_EQ(Login::FilePath("/games/client"), "/games/client" + NativePath("/.aw/login.json"));
    EXPECT_EQ(Login::Read("/nonexistent/client"), std::nullopt);
}

}  // namespace
}  // namespace aw::test
