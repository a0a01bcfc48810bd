/*
 * Checks the rules for the address of an update server: which texts are refused and with what
 * reason, what normal form an accepted one gets, and when two addresses are the same. The channel
 * file test goes through the same rules, with the reason wrapped in a message that names the
 * member. Results passed by reference start with stale values, so a call that forgets to reset
 * them fails. The built-in address is tested last, against the build settings.
 */
#include "updates/transport/UpdateServer.h"

#include <gtest/gtest.h>

#include "support/Repeat.h"
#include "updates/base/BuildSettings.h"

namespace aw {
namespace {

constexpr const char* kCharacters = "it has spaces, control or non-ASCII characters";
constexpr const char* kTooLong = "longer than 512 characters";

using test::Repeat;

// "https://h.example/" followed by a path that makes the text `length` bytes.
std::string AddressOfLength(std::size_t length) {
    // The start is 18 characters long, so a length of 512 adds 494 letters. The length must be at
    // least 18, or the unsigned subtraction wraps round to a huge count.
    const std::string start = "https://h.example/";
    return start + std::string(length - start.size(), 'a');
}

struct ProblemCase {
    const char* Name;
    std::optional<std::string> Text;
    std::optional<std::string> Reason;   // none: accepted
    std::optional<std::string> Address;  // the normalised address when accepted
};

// The rows also fix the order of the rules: 513 spaces break two of them, and the length is
// reported. A two-byte letter is one UTF-16 unit, so 512 of them just fit, while a four-byte
// character is two, so 256 fit and 257 make 514. The limit applies to the text as given: an
// address of 512 characters is accepted although the slash added to it makes 513.
const ProblemCase kProblemCases[] = {
    {"Absent", std::nullopt, "empty", std::nullopt},
    {"Empty", "", "empty", std::nullopt},
    {"AtTheLengthLimit", AddressOfLength(512), std::nullopt, AddressOfLength(512) + "/"},
    {"OverTheLengthLimit", AddressOfLength(513), kTooLong, std::nullopt},
    {"OverTheLimitWithSpaces", Repeat(" ", 513), kTooLong, std::nullopt},
    // Lengths count UTF-16 code units, not bytes.
    {"TwoByteLettersWithinTheLimit", Repeat("\xC3\xA9", 512), kCharacters, std::nullopt},
    {"TwoByteLettersOverTheLimit", Repeat("\xC3\xA9", 513), kTooLong, std::nullopt},
    {"SurrogatePairsWithinTheLimit", Repeat("\xF0\x9F\x98\x80", 256), kCharacters, std::nullopt},
    {"SurrogatePairsOverTheLimit", Repeat("\xF0\x9F\x98\x80", 257), kTooLong, std::nullopt},
    {"StrayBytesOverTheLimit", Repeat("\xFF", 513), kTooLong, std::nullopt},
    {"Space", "https://h.example/up dates/", kCharacters, std::nullopt},
    {"Tab", "https://h.example/\tupdates/", kCharacters, std::nullopt},
    {"Delete", "https://h.example/\x7Fupdates/", kCharacters, std::nullopt},
    {"NonAsciiLetter", "https://h\xC3\xA9.example/updates/", kCharacters, std::nullopt},
    {"Relative", "/updates/", "not an absolute URL", std::nullopt},
    {"NoAuthority", "https:///updates/", "not an absolute URL", std::nullopt},
    {"Http", "http://h.example/updates/", "not an https:// URL", std::nullopt},
    {"Ftp", "ftp://h.example/updates/", "not an https:// URL", std::nullopt},
    {"UpperCaseScheme", "HTTPS://H.Example/updates/", std::nullopt, "https://h.example/updates/"},
    {"UserName", "https://someone@h.example/updates/", "it carries a user name", std::nullopt},
    {"PasswordOnly", "https://:secret@h.example/updates/", "it carries a user name", std::nullopt},
    {"Query", "https://h.example/updates/?x=1", "it has a query or fragment", std::nullopt},
    {"Fragment", "https://h.example/updates/#top", "it has a query or fragment", std::nullopt},
    {"NoTrailingSlash", "https://h.example/updates", std::nullopt, "https://h.example/updates/"},
    {"TrailingSlash", "https://h.example/updates/", std::nullopt, "https://h.example/updates/"},
    {"DefaultPort", "https://h.example:443/updates/", std::nullopt, "https://h.example/updates/"},
    {"OtherPort", "https://h.example:8443/u", std::nullopt, "https://h.example:8443/u/"},
};

TEST(UpdateServerTest, ProblemAppliesTheFirstBrokenRule) {
    for (const ProblemCase& c : kProblemCases) {
        // Holds another address beforehand, to show that a refused text clears it and an accepted
        // one replaces it.
        std::optional<Url> address = Url::Parse("https://stale.example/");
        // The view points into the table row, which outlives the call. An absent text stays absent
        // and does not turn into an empty one.
        const std::optional<std::string_view> text =
            c.Text ? std::optional<std::string_view>(*c.Text) : std::nullopt;
        EXPECT_EQ(UpdateServer::Problem(text, address), c.Reason) << c.Name;
        const std::optional<std::string> normalised =
            address ? std::optional(address->AbsoluteText()) : std::nullopt;
        EXPECT_EQ(normalised, c.Address) << c.Name;
    }
}

struct SameCase {
    const char* A;
    const char* B;
    bool Same;
};

TEST(UpdateServerTest, SameComparesTheNormalForms) {
    // Scheme and host ignore letter case and the default port may be left out, but the path is
    // compared exactly. A missing slash at the end makes a difference here, because these
    // addresses come straight from Url::Parse and have not been through Problem, which adds it.
    const SameCase cases[] = {
        {"https://h.example/updates/", "https://h.example/updates/", true},
        {"https://h.example/updates/", "https://H.EXAMPLE/updates/", true},
        {"https://h.example/updates/", "HTTPS://h.example/updates/", true},
        {"https://h.example/updates/", "https://h.example:443/updates/", true},
        {"https://h.example/updates/", "https://h.example/Updates/", false},
        {"https://h.example/updates/", "https://h.example/updates", false},
        {"https://h.example/updates/", "https://h.example:8443/updates/", false},
    };
    for (const SameCase& c : cases) {
        EXPECT_EQ(UpdateServer::Same(*Url::Parse(c.A), *Url::Parse(c.B)), c.Same)
            << c.A << " " << c.B;
    }
}

RawJson Json(RawJson::Kind type, std::string text = {}) {
    RawJson value;
    value.Type = type;
    value.Text = std::move(text);
    return value;
}

struct FromChannelCase {
    const char* Name;
    // nullopt is a file without the member, while Kind::Null is a member that says null. Both mean
    // that no address was given, and neither is a problem.
    std::optional<RawJson> UpdateUrl;
    std::optional<std::string> Address;
    std::optional<std::string> Problem;
};

TEST(UpdateServerTest, FromChannelReadsTheUpdateUrlMember) {
    using Kind = RawJson::Kind;
    const FromChannelCase cases[] = {
        {"Absent", std::nullopt, std::nullopt, std::nullopt},
        {"Null", Json(Kind::Null), std::nullopt, std::nullopt},
        {"Number", Json(Kind::Number, "42"), std::nullopt, "updateUrl is not a string"},
        {"Object", Json(Kind::Object), std::nullopt, "updateUrl is not a string"},
        {"FtpAddress", Json(Kind::String, "ftp://h.example/updates/"), std::nullopt,
         "updateUrl \"ftp://h.example/updates/\": not an https:// URL"},
        {"EmptyString", Json(Kind::String, ""), std::nullopt, "updateUrl \"\": empty"},
        {"Address", Json(Kind::String, "https://H.example/mirror"), "https://h.example/mirror/",
         std::nullopt},
    };
    for (const FromChannelCase& c : cases) {
        ChannelFile channel;
        channel.UpdateUrl = c.UpdateUrl;
        // Must be gone after the call in the rows without a problem, including those where the
        // member is absent or null.
        std::optional<std::string> problem = "stale";
        const std::optional<Url> address = UpdateServer::FromChannel(channel, problem);
        EXPECT_EQ(address ? std::optional(address->AbsoluteText()) : std::nullopt, c.Address)
            << c.Name;
        EXPECT_EQ(problem, c.Problem) << c.Name;
    }
}

TEST(UpdateServerTest, DefaultIsTheBuiltInHttpsAddress) {
    const Url& address = UpdateServer::Default();
    // Equal only if the built-in text is already in normal form, since AbsoluteText gives the
    // parsed address and not the original spelling.
    EXPECT_EQ(address.AbsoluteText(), BuildSettings::DefaultUpdateUrl);
    EXPECT_EQ(address.Scheme(), "https");
    EXPECT_EQ(address.Path(), "/updates/");
    // Compares where the two results live, not what they say: a second call has to return the same
    // object.
    EXPECT_EQ(&address, &UpdateServer::Default()) << "built once";
}

}  // namespace
}  // namespace aw
