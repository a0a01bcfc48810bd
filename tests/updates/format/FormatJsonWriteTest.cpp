/*
 * Checks the exact text that Format::Write gives for each record type, and that reading it back
 * loses nothing. Most tests build a record, pass it through Written to get the text, and compare
 * that with a literal. The layout is two spaces per level, one member or element per line, empty
 * containers closed on the spot, and no line end after the last brace. SampleState and
 * kSampleStateText describe the same record and must be changed together. The round-trip test at
 * the end joins writer and reader.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "updates/base/BuildSettings.h"
#include "updates/base/LineEnd.h"
#include "updates/format/FormatJson.h"

namespace aw {
namespace {

using SkipList = std::vector<std::string>;

// Parentheses matter: with braces the two arguments would be taken as a list of two characters.
const std::string kSha(64, 'a');
// Ticks of 100 nanoseconds, then the offset from UTC in minutes.
const DateTimeOffset kMay17{638515386000000000, 0};  // 2024-05-17T10:30:00+00:00

// The fixed "\n" default keeps the expected literals the same on every platform; calling
// Format::Write without a line end would follow the build's platform.
template <class T>
std::string Written(const T& value, std::string_view line_end = "\n") {
    return std::string(AsText(Format::Write(value, line_end)));
}

// Makes z one more than size, so that swapping the two in the output would show: Entry(5) gives 5
// and 6. The four empty fields are the optional ones, which callers set as needed.
FileEntry Entry(std::int64_t size) {
    return FileEntry{size, kSha, size + 1, {}, {}, {}, {}};
}

// Covers an entry with no optional member, one with seed and exec, one with link and one with
// patches. Exec is false, not none, so it must be written, and the patch keys are out of
// alphabetical order to show that insertion order is kept.
InstalledState SampleState() {
    FileEntry seed = Entry(2);
    seed.Seed = true;
    seed.Exec = false;
    FileEntry link = Entry(0);
    link.Link = "libgame.so.1";
    FileEntry patched = Entry(9);
    patched.Patches = tsl::ordered_map<std::string, std::int64_t>{{"bb", 4}, {"aa", 5}};
    return InstalledState{1,
                          "2024.5.17.1",
                          42,
                          "linux-x64",
                          kMay17,
                          FileMap{{"bin/game", Entry(5)},
                                  {"data/seed.cfg", seed},
                                  {"lib/libgame.so", link},
                                  {"lib/x", patched}},
                          std::nullopt};
}

constexpr std::string_view kSampleStateText = R"({
  "schema": 1,
  "version": "2024.5.17.1",
  "serial": 42,
  "platform": "linux-x64",
  "installed": "2024-05-17T10:30:00\u002B00:00",
  "files": {
    "bin/game": {
      "size": 5,
      "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
      "z": 6
    },
    "data/seed.cfg": {
      "size": 2,
      "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
      "z": 3,
      "seed": true,
      "exec": false
    },
    "lib/libgame.so": {
      "size": 0,
      "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
      "z": 1,
      "link": "libgame.so.1"
    },
    "lib/x": {
      "size": 9,
      "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
      "z": 10,
      "patches": {
        "bb": 4,
        "aa": 5
      }
    }
  }
})";

TEST(FormatJsonWriteTest, InstalledStateLayout) {
    EXPECT_EQ(Written(SampleState()), kSampleStateText);
    InstalledState after_update = SampleState();
    after_update.Files = FileMap{};
    after_update.Previous = "2024.5.10.3";
    // Adds 1,234,500 ticks, or 0.12345 seconds, and the output drops the two trailing zeros. The
    // offset of -330 minutes prints as -05:30 while the clock time stays 10:30, so the ticks hold
    // local time, not UTC.
    after_update.Installed = DateTimeOffset{638515386000000000 + 1234500, -330};
    EXPECT_EQ(Written(after_update), R"({
  "schema": 1,
  "version": "2024.5.17.1",
  "serial": 42,
  "platform": "linux-x64",
  "installed": "2024-05-17T10:30:00.12345-05:30",
  "files": {},
  "previous": "2024.5.10.3"
})");
}

TEST(FormatJsonWriteTest, JournalLayout) {
    InstalledState state = SampleState();
    state.Files = FileMap{};
    // From and skip are none and leave no line, nor does link in the install step. The nested
    // state is laid out as at the root, only one level deeper.
    const Journal fresh_install{
        1,
        "update",
        std::nullopt,
        "2024.5.17.1",
        "/games/client/.aw/staging/2024.5.17.1/files",
        "/games/client/.aw/backup/before-install",
        std::vector<JournalStep>{{"install", "bin/game", std::nullopt},
                                 {"link", "lib/libgame.so", "libgame.so.1"}},
        state,
        std::nullopt};
    EXPECT_EQ(Written(fresh_install), R"({
  "schema": 1,
  "kind": "update",
  "to": "2024.5.17.1",
  "source": "/games/client/.aw/staging/2024.5.17.1/files",
  "backup": "/games/client/.aw/backup/before-install",
  "steps": [
    {
      "op": "install",
      "path": "bin/game"
    },
    {
      "op": "link",
      "path": "lib/libgame.so",
      "link": "libgame.so.1"
    }
  ],
  "state": {
    "schema": 1,
    "version": "2024.5.17.1",
    "serial": 42,
    "platform": "linux-x64",
    "installed": "2024-05-17T10:30:00\u002B00:00",
    "files": {}
  }
})");
    // The reverse case: from and skip are present and state is none. An empty step list is still
    // written, as [].
    const Journal rollback{1,  "rollback",   "b", "a", "s", "k", std::vector<JournalStep>{},
                           {}, SkipList{"b"}};
    EXPECT_EQ(Written(rollback), R"({
  "schema": 1,
  "kind": "rollback",
  "from": "b",
  "to": "a",
  "source": "s",
  "backup": "k",
  "steps": [],
  "skip": [
    "b"
  ]
})");
}

TEST(FormatJsonWriteTest, LoginFileListsVersionsInOrdinalOrder) {
    // The map orders keys as strings, so "10" comes before "9" because '1' sorts before '9'.
    const LoginFile login{
        1, 7, std::map<std::string, LoginValues>{{"9", {"b 9", kSha}}, {"10", {"b10", kSha}}}};
    EXPECT_EQ(Written(login), R"({
  "schema": 1,
  "serial": 7,
  "login": {
    "10": {
      "build": "b10",
      "assetsHash": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
    },
    "9": {
      "build": "b 9",
      "assetsHash": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
    }
  }
})");
    EXPECT_EQ(Written(LoginFile{1, 7, std::map<std::string, LoginValues>{}}),
              "{\n  \"schema\": 1,\n  \"serial\": 7,\n  \"login\": {}\n}");
}

TEST(FormatJsonWriteTest, SkipListLayout) {
    EXPECT_EQ(Written(SkipList{"2024.5.10.3", "2024.5.17.1"}),
              "[\n  \"2024.5.10.3\",\n  \"2024.5.17.1\"\n]");
    EXPECT_EQ(Written(SkipList{}), "[]");
}

TEST(FormatJsonWriteTest, LineEndsFollowThePlatform) {
    EXPECT_EQ(LineEnd("win-x64"), "\r\n");
    EXPECT_EQ(LineEnd("linux-x64"), "\n");
    std::string crlf;
    // Turning every line feed into CR LF is a fair expectation because line breaks inside strings
    // are escaped, so each one in the text belongs to the layout.
    for (const char c : kSampleStateText) {
        crlf += c == '\n' ? "\r\n" : std::string(1, c);
    }
    EXPECT_EQ(Written(SampleState(), "\r\n"), crlf);
    EXPECT_EQ(Format::Write(SampleState()),
              Format::Write(SampleState(), LineEnd(BuildSettings::Platform)));
}

TEST(FormatJsonWriteTest, MembersGoOutInDeclaredOrder) {
    // The input lists its members in reverse, at the root and in the file entry, so echoing the
    // input order would fail. The Z comes back as an offset of zero.
    const auto state = Format::Read<InstalledState>(AsBytes(
        R"({"previous": "p", "files": {"b": {"z": 1, "sha256": "s", "size": 2}}, "installed": "2024-05-17T10:30:00Z", "platform": "win-x64", "serial": 3, "version": "v", "schema": 1})"));
    EXPECT_EQ(Written(state), R"({
  "schema": 1,
  "version": "v",
  "serial": 3,
  "platform": "win-x64",
  "installed": "2024-05-17T10:30:00\u002B00:00",
  "files": {
    "b": {
      "size": 2,
      "sha256": "s",
      "z": 1
    }
  },
  "previous": "p"
})");
}

// The text is a std::string because one case holds a zero byte; json is the expected output
// without its quotes.
struct EscapeCase {
    std::string text;
    const char* json;
};

TEST(FormatJsonWriteTest, StringsAndKeysAreEscaped) {
    // Characters above U+FFFF become surrogate pairs: U+1F600 less 0x10000 is 0xF600, whose upper
    // ten bits give D83D and lower ten DE00. The malformed cases include an overlong form, an
    // encoded surrogate, a value past U+10FFFF and a sequence cut short; the last gives two
    // replacements, one per byte.
    const EscapeCase cases[] = {
        {"plain text / 0-9 A-Z a-z ~", "plain text / 0-9 A-Z a-z ~"},
        {"bin/a+b.txt", "bin/a\\u002Bb.txt"},
        {"\"\\", "\\u0022\\\\"},
        {"\n\r\t\b\f", "\\n\\r\\t\\b\\f"},
        {std::string("\0\x01\x1F\x7F", 4), "\\u0000\\u0001\\u001F\\u007F"},
        {"&'<>`", "\\u0026\\u0027\\u003C\\u003E\\u0060"},
        {"caf\u00e9 \u20ac \uffff", "caf\\u00E9 \\u20AC \\uFFFF"},
        {"\U0001F600 \U0010FFFF", "\\uD83D\\uDE00 \\uDBFF\\uDFFF"},
        // Not UTF-8: every byte outside a well-formed sequence becomes U+FFFD.
        {"a\xFF", "a\\uFFFD"},
        {"\xC0\xAF", "\\uFFFD\\uFFFD"},
        {"\xED\xA0\x80", "\\uFFFD\\uFFFD\\uFFFD"},
        {"\xF4\x90\x80\x80", "\\uFFFD\\uFFFD\\uFFFD\\uFFFD"},
        {"\xE2\x82", "\\uFFFD\\uFFFD"},
        {"\x80z", "\\uFFFDz"},
    };
    for (const EscapeCase& test : cases) {
        EXPECT_EQ(Written(SkipList{test.text}), "[\n  \"" + std::string(test.json) + "\"\n]")
            << test.json;
        // The same text serves as a map key, which must be escaped like a value. The search
        // expects a line break after the brace, since an empty LoginValues still writes its
        // members.
        const LoginFile login{0, 0, std::map<std::string, LoginValues>{{test.text, {}}}};
        EXPECT_NE(Written(login).find("\n    \"" + std::string(test.json) + "\": {\n"),
                  std::string::npos)
            << test.json;
    }
}

TEST(FormatJsonWriteTest, RawValuesAreLaidOutLikeTheDocument) {
    // The compact input shows that raw values are indented afresh, while number text and the
    // repeated "10" are kept. Typed members that were absent are written with their defaults, and
    // launcher and notes, being none, are left out.
    const auto channel = Format::Read<ChannelFile>(AsBytes(
        R"({"schema":1,"login":{"10":{"build":"b","n":[1.50,-0,null,{}]},"10":[]},"updateUrl":"https://h/u+"})"));
    EXPECT_EQ(Written(channel), R"({
  "schema": 1,
  "channel": "",
  "serial": 0,
  "version": "",
  "published": "0001-01-01T00:00:00\u002B00:00",
  "required": false,
  "remindMinutes": 0,
  "manifests": {},
  "deltas": {},
  "login": {
    "10": {
      "build": "b",
      "n": [
        1.50,
        -0,
        null,
        {}
      ]
    },
    "10": []
  },
  "updateUrl": "https://h/u\u002B"
})");
}

std::string FullChannelText() {
    return R"({
  "schema": 1, "channel": "stable", "serial": 42, "version": "2024.5.17.1",
  "published": "2024-05-17T12:30:00.5+02:00", "required": true, "remindMinutes": 60,
  "manifests": {"win-x64": {"path": "m", "sha256": "s1", "size": 10}, "linux-x64": {"path": "n", "sha256": "s", "size": 1}},
  "deltas": {"linux-x64": {"2024.5.10.3": {"path": "d", "sha256": "s2", "size": 11}}},
  "launcher": {"version": "1.4.2", "platforms": {"linux-x64": {"path": "l", "sha256": "s3", "size": 12}}},
  "notes": {"path": "releases/2024.5.17.1/notes.md", "sha256": "s4", "size": 13},
  "login": {"10": {"build": "b\u00e9+", "x": [1e3, true, false, null, {"a": {"a": 1, "a": 2}}]}},
  "updateUrl": "https://example.org/updates/"
})";
}

// Compares values first and then bytes, so writing what was read back must reproduce the same
// text. Both line ends are tried, which also shows that the reader takes either.
template <class T>
void ExpectRoundTrip(std::string_view json) {
    const T first = Format::Read<T>(AsBytes(json));
    for (const std::string_view line_end : {"\n", "\r\n"}) {
        const Bytes written = Format::Write(first, line_end);
        const T second = Format::Read<T>(written);
        EXPECT_EQ(second, first) << json;
        EXPECT_EQ(Format::Write(second, line_end), written) << json;
    }
}

TEST(FormatJsonWriteTest, ReadWriteReadGivesEqualValues) {
    ExpectRoundTrip<ChannelFile>(FullChannelText());
    ExpectRoundTrip<SignatureFile>(R"({"key": "py-kikgvlr-0", "alg": "ed25519", "sig": "a+/="})");
    ExpectRoundTrip<Manifest>(
        R"({"schema": 1, "version": "v", "platform": "win-x64", "commit": "c", "binaryCommit": "b",
            "files": {"a+b/\u00e9": {"size": 1, "sha256": "s", "z": 2, "seed": false, "exec": true, "patches": {"p": 3}}, "l": {"link": "t"}},
            "packs": [{"name": "base", "sha256": "p", "size": 5, "files": 2, "unpacked": 9}]})");
    ExpectRoundTrip<DeltaManifest>(
        R"({"schema": 1, "version": "b", "from": "a", "platform": "linux-x64", "changed": {}, "removed": ["x", "\ud83d\ude00"]})");
    // Seven fraction digits are the finest a tick can hold, so a lost digit would show. The empty
    // previous must not turn into none.
    ExpectRoundTrip<InstalledState>(
        R"({"installed": "2024-12-31T23:59:59.9999999-14:00", "files": {"a": {}}, "previous": ""})");
    ExpectRoundTrip<Journal>(
        R"({"kind": "repair", "from": "a", "steps": [{"op": "link", "path": "p", "link": "../t"}],
            "state": {"installed": "0001-01-01T00:00:00Z"}, "skip": []})");
    ExpectRoundTrip<LoginFile>(
        R"({"schema": 1, "serial": -5, "login": {"2": {"build": " "}, "10": {}}})");
    ExpectRoundTrip<SkipList>(R"(["\u0000", "\u001f\"\\\/", "<>&'`+"])");
}

}  // namespace
}  // namespace aw
