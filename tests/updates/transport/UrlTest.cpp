#include "updates/transport/Url.h"

#include <gtest/gtest.h>

namespace aw {
namespace {

struct ParseCase {
    const char* Text;
    const char* Absolute;  // nullptr: not an absolute URL
};

TEST(UrlTest, ParsesAbsoluteUrlsIntoTheirNormalForm) {
    const ParseCase cases[] = {
        {"https://updates.example/updates/", "https://updates.example/updates/"},
        {"HTTPS://Updates.EXAMPLE/Updates/", "https://updates.example/Updates/"},
        {"https://updates.example:443/updates/", "https://updates.example/updates/"},
        {"http://updates.example:80", "http://updates.example/"},
        {"https://updates.example:80/", "https://updates.example:80/"},
        {"https://updates.example:8443/a/b?q=1#f", "https://updates.example:8443/a/b?q=1#f"},
        {"https://updates.example/a?#", "https://updates.example/a"},
        {"https://[::1]:8443/", "https://[::1]:8443/"},
        {"ftp://files.example/x", "ftp://files.example/x"},
        {"/updates/", nullptr},
        {"updates.example/updates/", nullptr},
        {"https:updates.example/", nullptr},
        {"https:///updates/", nullptr},
        {"https://", nullptr},
        {"", nullptr},
        {"https://a b/", nullptr},
    };
    for (const ParseCase& c : cases) {
        const std::optional<Url> url = Url::Parse(c.Text);
        const std::optional<std::string> text =
            url ? std::optional(url->AbsoluteText()) : std::nullopt;
        EXPECT_EQ(text, c.Absolute ? std::optional<std::string>(c.Absolute) : std::nullopt)
            << c.Text;
    }
}

TEST(UrlTest, EmbeddedNulIsNotPartOfAnyUrl) {
    EXPECT_FALSE(Url::Parse(std::string_view("https://a.example/\0x", 20)));
}

TEST(UrlTest, GivesItsParts) {
    const Url url = *Url::Parse("HTTPS://User:Secret@Host.Example:8443/Some/Path?a=1#Top");
    EXPECT_EQ(url.Scheme(), "https");
    EXPECT_EQ(url.Host(), "host.example");
    EXPECT_EQ(url.UserInfo(), "User:Secret");
    EXPECT_EQ(url.Port(), 8443);
    EXPECT_EQ(url.Path(), "/Some/Path");
    EXPECT_EQ(url.Query(), "a=1");
    EXPECT_EQ(url.Fragment(), "Top");

    const Url plain = *Url::Parse("https://host.example:443");
    EXPECT_EQ(plain.UserInfo(), std::nullopt);
    EXPECT_EQ(plain.Port(), std::nullopt) << "the default port is left out";
    EXPECT_EQ(plain.Path(), "/");
    EXPECT_EQ(plain.Query(), "");
    EXPECT_EQ(plain.Fragment(), "");

    EXPECT_EQ(Url::Parse("https://@host.example/")->UserInfo(), "") << "an empty user name";
    EXPECT_EQ(Url::Parse("https://:pw@host.example/")->UserInfo(), ":pw");
}

struct ResolveCase {
    const char* Base;
    const char* Path;
    const char* Resolved;
};

TEST(UrlTest, ResolvesReleasePathsBelowTheBasesLastSlash) {
    const ResolveCase cases[] = {
        {"https://h.example/updates/", "channels/stable.json",
         "https://h.example/updates/channels/stable.json"},
        {"https://h.example/updates/index?x=1#top", "objects/ab/cd",
         "https://h.example/updates/objects/ab/cd"},
        {"https://h.example/updates", "channels/stable.json",
         "https://h.example/channels/stable.json"},
        {"http://127.0.0.1:8080/", "a/b", "http://127.0.0.1:8080/a/b"},
        // A file name is a name, never URL syntax.
        {"https://h.example/u/", "a b#c%41?d", "https://h.example/u/a%20b%23c%2541%3fd"},
        {"https://h.example/u/", "\xC3\xA9t\xC3\xA9", "https://h.example/u/%c3%a9t%c3%a9"},
    };
    for (const ResolveCase& c : cases) {
        EXPECT_EQ(Url::Parse(c.Base)->Resolve(c.Path).AbsoluteText(), c.Resolved) << c.Path;
    }
}

TEST(UrlTest, EqualityIsThatOfTheNormalForm) {
    EXPECT_EQ(*Url::Parse("HTTPS://A.example:443/x"), *Url::Parse("https://a.example/x"));
    EXPECT_NE(*Url::Parse("https://a.example/X"), *Url::Parse("https://a.example/x"));
}

}  // namespace
}  // namespace aw
