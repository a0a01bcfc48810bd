/*
 * Checks how JSON text becomes typed records, and the exact message raised when it cannot. A
 * literal goes through Read, which hands its bytes to Format::Read; ReadError takes the same path
 * but expects an InvalidDataError and returns its text. Tables pair a bad document with the
 * ReadError instantiation for its record type and the full message, and ExpectErrors runs them.
 * The other tests compare the returned record with values built by hand. Wording, JSON path, line
 * and byte are compared literally, so rewording a message in the reader means editing the
 * expectations here.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/Throws.h"
#include "updates/base/Errors.h"
#include "updates/format/FormatJson.h"

namespace aw {
namespace {

using SkipList = std::vector<std::string>;

// T cannot be deduced from the text, so each call names the record type to read.
template <class T>
T Read(std::string_view json) {
    return Format::Read<T>(AsBytes(json));
}

// The record that Read returns is dropped, since the thrown message is the result here. Other
// exception types are not what this helper asks for: it names InvalidDataError.
template <class T>
std::string ReadError(std::string_view json) {
    return test::ThrownMessage<InvalidDataError>([&] { Read<T>(json); });
}

// One row of an error table. The record type is not stored as data; it is fixed by which ReadError
// instantiation the row points to, so rows for different types can share a table.
struct ErrorCase {
    const char* json;
    // A plain function pointer is enough because ReadError<T> has the same signature for every T.
    std::string (*read_error)(std::string_view json);
    const char* message;
};

// Uses EXPECT rather than ASSERT, so one wrong row does not hide the rows after it. The document
// is printed with a failure, because all rows report the same source line.
void ExpectErrors(std::initializer_list<ErrorCase> cases) {
    for (const ErrorCase& test : cases) {
        EXPECT_EQ(test.read_error(test.json), test.message) << test.json;
    }
}

// A document that is just null is valid JSON but holds no record, so it gets its own short message
// with no path or position. White space around the null makes no difference.
TEST(FormatJsonReadTest, NullDocumentIsEmpty) {
    EXPECT_EQ(ReadError<InstalledState>("null"), "empty InstalledState");
    EXPECT_EQ(ReadError<Journal>(" \r\n null \n"), "empty Journal");
    // A list document is named List`1 in messages, not by the alias or its C++ type.
    EXPECT_EQ(ReadError<SkipList>("null"), "empty List`1");
    // Content after the value is reported ahead of the null itself: the x sits at byte 6, after
    // four letters and a space, and the message is the syntax one rather than "empty LoginFile".
    EXPECT_EQ(ReadError<LoginFile>("null x"),
              "not a valid LoginFile: content after the value at $ (line 1, byte 6)");
}

// An empty file reads into a buffer that may hold no storage at all.
TEST(FormatJsonReadTest, AnEmptyBufferIsAnEmptyDocument) {
    // Calls Format::Read directly, since Read would start from a string_view and not from a
    // default-built Bytes. The message must equal the one for an empty literal in the next test.
    EXPECT_EQ(test::ThrownMessage<InvalidDataError>([] { Format::Read<InstalledState>(Bytes()); }),
              "not a valid InstalledState: the document is empty at $ (line 1, byte 1)");
}

TEST(FormatJsonReadTest, DocumentsThatAreNotOneValue) {
    ExpectErrors({
        {"", ReadError<InstalledState>,
         "not a valid InstalledState: the document is empty at $ (line 1, byte 1)"},
        {" \n\t ", ReadError<InstalledState>,
         "not a valid InstalledState: the document is empty at $ (line 2, byte 3)"},
        {"\xEF\xBB\xBF{}", ReadError<InstalledState>,
         "not a valid InstalledState: a byte-order mark is not allowed at $ (line 1, byte 1)"},
        {"{} {}", ReadError<InstalledState>,
         "not a valid InstalledState: content after the value at $ (line 1, byte 4)"},
        {"[\"a\"]\n]", ReadError<SkipList>,
         "not a valid List`1: content after the value at $ (line 2, byte 1)"},
        {"[]", ReadError<InstalledState>,
         "not a valid InstalledState: expected an object, found an array at $ (line 1, byte 1)"},
        {"\"x\"", ReadError<ChannelFile>,
         "not a valid ChannelFile: expected an object, found a string at $ (line 1, byte 1)"},
        {" {}", ReadError<SkipList>,
         "not a valid List`1: expected an array, found an object at $ (line 1, byte 2)"},
        {"[\"a\",]", ReadError<SkipList>,
         "not a valid List`1: expected a JSON value at $[0] (line 1, byte 6)"},
        {"{\"schema\": 1,}", ReadError<InstalledState>,
         "not a valid InstalledState: a trailing comma is not allowed at $.schema (line 1, byte "
         "14)"},
        {"{\"schema\": 1 /* one */}", ReadError<InstalledState>,
         "not a valid InstalledState: comments are not allowed at $.schema (line 1, byte 14)"},
        {"// state\n{}", ReadError<InstalledState>,
         "not a valid InstalledState: comments are not allowed at $ (line 1, byte 1)"},
        {"{\"schema\" 1}", ReadError<InstalledState>,
         "not a valid InstalledState: expected a colon after the member name at $.schema (line 1, "
         "byte 11)"},
        {"{'schema': 1}", ReadError<InstalledState>,
         "not a valid InstalledState: expected a member name in double quotes at $ (line 1, byte "
         "2)"},
        {"{\"version\": \"1", ReadError<InstalledState>,
         "not a valid InstalledState: a string is missing its closing quote at $.version (line 1, "
         "byte 15)"},
        {"{\"version\": \"a\tb\"}", ReadError<InstalledState>,
         "not a valid InstalledState: a control character in a string must be escaped at "
         "$.version (line 1, byte 15)"},
        {"{\"version\": \"a\\xb\"}", ReadError<InstalledState>,
         "not a valid InstalledState: invalid escape in a string at $.version (line 1, byte 15)"},
        {"{\"version\": \"\\u12G4\"}", ReadError<InstalledState>,
         "not a valid InstalledState: a \\u escape needs four hexadecimal digits at $.version "
         "(line 1, byte 14)"},
        {"{\"version\": True}", ReadError<InstalledState>,
         "not a valid InstalledState: expected a JSON value at $.version (line 1, byte 13)"},
    });
}

// A range error points at the first byte of the number, while a malformed number points at the
// byte where it goes wrong: in 1. the digit is missing at byte 14. For 01 the zero is already a
// whole number, so the 1 at byte 13 is met where a comma or brace should be. A fraction or
// exponent is refused even if the value is whole, as with 1.0 and 1e3. The out-of-range rows lie
// one step past the int32 and int64 limits, plus one far too long for either.
TEST(FormatJsonReadTest, NumbersAreIntegersWithinTheMembersRange) {
    ExpectErrors({
        {"{\"schema\": \"1\"}", ReadError<InstalledState>,
         "not a valid InstalledState: expected an integer, found a string at $.schema (line 1, "
         "byte 12)"},
        {"{\"schema\": null}", ReadError<InstalledState>,
         "not a valid InstalledState: expected an integer, found null at $.schema (line 1, byte "
         "12)"},
        {"{\"schema\": 2147483648}", ReadError<InstalledState>,
         "not a valid InstalledState: number out of range for int32 at $.schema (line 1, byte 12)"},
        {"{\"schema\": -2147483649}", ReadError<InstalledState>,
         "not a valid InstalledState: number out of range for int32 at $.schema (line 1, byte 12)"},
        {"{\"serial\": 9223372036854775808}", ReadError<InstalledState>,
         "not a valid InstalledState: number out of range for int64 at $.serial (line 1, byte 12)"},
        {"{\"serial\": 123456789012345678901234567890}", ReadError<InstalledState>,
         "not a valid InstalledState: number out of range for int64 at $.serial (line 1, byte 12)"},
        {"{\"files\": {\"a\": {\"size\": 1.0}}}", ReadError<InstalledState>,
         "not a valid InstalledState: expected an integer, found a number with a fraction or "
         "exponent at $.files.a.size (line 1, byte 26)"},
        {"{\"files\": {\"a\": {\"size\": 1e3}}}", ReadError<InstalledState>,
         "not a valid InstalledState: expected an integer, found a number with a fraction or "
         "exponent at $.files.a.size (line 1, byte 26)"},
        {"{\"serial\": 1.}", ReadError<InstalledState>,
         "not a valid InstalledState: expected digits after the decimal point at $.serial (line 1, "
         "byte 14)"},
        {"{\"serial\": +1}", ReadError<InstalledState>,
         "not a valid InstalledState: expected a JSON value at $.serial (line 1, byte 12)"},
        {"{\"serial\": 01}", ReadError<InstalledState>,
         "not a valid InstalledState: expected a comma or } after the member at $.serial (line 1, "
         "byte 13)"},
    });
}

// Counterpart of the range errors above: the limits themselves must be accepted without rounding,
// which a detour through double would not manage for the int64 values.
TEST(FormatJsonReadTest, IntegerLimitsReadExactly) {
    const auto state = Read<InstalledState>(
        R"({"schema": -2147483648, "serial": -9223372036854775808, "files": {"a": {"size": 9223372036854775807, "z": -0}}})");
    // Written as a subtraction because 2147483648 does not fit in a 32-bit int, so negating that
    // literal would give a wider type.
    EXPECT_EQ(state.Schema, -2147483647 - 1);
    EXPECT_EQ(state.Serial, INT64_MIN);
    EXPECT_EQ(state.Files->at("a").Size, INT64_MAX);
    // Minus zero is a legal JSON integer and reads as plain 0; the sign is lost in typed members.
    EXPECT_EQ(state.Files->at("a").Z, 0);
    EXPECT_EQ(Read<InstalledState>(R"({"schema": 2147483647})").Schema, 2147483647);
}

// Each message names the kind the member wants and the kind found, at the first byte of the
// offending value. The rows for required and published show that a plain bool and a date refuse
// null, unlike strings and optional members. A date of the right kind but with a space in place of
// the T gets a separate message.
TEST(FormatJsonReadTest, MembersOfTheWrongKind) {
    ExpectErrors({
        {"{\"files\": []}", ReadError<InstalledState>,
         "not a valid InstalledState: expected an object, found an array at $.files (line 1, byte "
         "11)"},
        {"{\"previous\": 5}", ReadError<InstalledState>,
         "not a valid InstalledState: expected a string, found a number at $.previous (line 1, "
         "byte 14)"},
        {"{\"version\": {}}", ReadError<InstalledState>,
         "not a valid InstalledState: expected a string, found an object at $.version (line 1, "
         "byte 13)"},
        {"{\"files\": {\"a\": {\"seed\": \"yes\"}}}", ReadError<InstalledState>,
         "not a valid InstalledState: expected true or false, found a string at $.files.a.seed "
         "(line 1, byte 26)"},
        {"{\"required\": null}", ReadError<ChannelFile>,
         "not a valid ChannelFile: expected true or false, found null at $.required (line 1, byte "
         "14)"},
        {"{\"published\": null}", ReadError<ChannelFile>,
         "not a valid ChannelFile: expected a date-time string, found null at $.published (line 1, "
         "byte 15)"},
        {"{\"installed\": \"2024-05-17 10:30:00Z\"}", ReadError<InstalledState>,
         "not a valid InstalledState: expected an ISO 8601 date and time, found another string at "
         "$.installed (line 1, byte 15)"},
        {"{\"packs\": {}}", ReadError<Manifest>,
         "not a valid Manifest: expected an array, found an object at $.packs (line 1, byte 11)"},
        {"{\"steps\": [{\"op\": 1}]}", ReadError<Journal>,
         "not a valid Journal: expected a string, found a number at $.steps[0].op (line 1, byte "
         "19)"},
        {"{\"launcher\": true}", ReadError<ChannelFile>,
         "not a valid ChannelFile: expected an object, found true at $.launcher (line 1, byte 14)"},
    });
}

TEST(FormatJsonReadTest, NullAsMapValueOrListElementIsRefused) {
    ExpectErrors({
        {"{\n  \"files\": {\"bin/a.b\": null}\n}", ReadError<InstalledState>,
         "not a valid InstalledState: expected an object, found null at $.files['bin/a.b'] (line "
         "2, byte 24)"},
        {"{\"files\": {\"a\": {\"patches\": {\"x\": null}}}}", ReadError<Manifest>,
         "not a valid Manifest: expected an integer, found null at $.files.a.patches.x (line 1, "
         "byte 35)"},
        {"[\"2024.1.1.1\", null]", ReadError<SkipList>,
         "not a valid List`1: expected a string, found null at $[1] (line 1, byte 16)"},
        {"{\"packs\": [null]}", ReadError<Manifest>,
         "not a valid Manifest: expected an object, found null at $.packs[0] (line 1, byte 12)"},
        {"{\"removed\": [\"a\", null]}", ReadError<DeltaManifest>,
         "not a valid DeltaManifest: expected a string, found null at $.removed[1] (line 1, byte "
         "19)"},
        {"{\"login\": {\"10\": null}}", ReadError<LoginFile>,
         "not a valid LoginFile: expected an object, found null at $.login['10'] (line 1, byte "
         "18)"},
        {"{\"deltas\": {\"win-x64\": {\"2024.1.1.1\": null}}}", ReadError<ChannelFile>,
         "not a valid ChannelFile: expected an object, found null at "
         "$.deltas['win-x64']['2024.1.1.1'] (line 1, byte 39)"},
    });
}

TEST(FormatJsonReadTest, PathsQuoteNamesThatAreNotPlain) {
    ExpectErrors({
        {"{\"files\": {\"it's a\\\\b\": {\"z\": \"1\"}}}", ReadError<Manifest>,
         "not a valid Manifest: expected an integer, found a string at $.files['it\\'s a\\\\b'].z "
         "(line 1, byte 31)"},
        {"{\"files\": {\"\\u0001\u00e9\": {\"z\": \"1\"}}}", ReadError<Manifest>,
         "not a valid Manifest: expected an integer, found a string at "
         "$.files['\\u0001\u00e9'].z (line 1, byte 30)"},
        {"{\"files\": {\"\": {\"z\": \"1\"}}}", ReadError<Manifest>,
         "not a valid Manifest: expected an integer, found a string at $.files[''].z (line 1, byte "
         "22)"},
        {"{\"files\": {\"_a9\": {\"z\": \"1\"}}}", ReadError<Manifest>,
         "not a valid Manifest: expected an integer, found a string at $.files._a9.z (line 1, "
         "byte 25)"},
    });
}

TEST(FormatJsonReadTest, PositionsCountLinesAndBytesWithinTheLine) {
    // CR LF line ends and multi-byte characters: the byte counts, not the character.
    EXPECT_EQ(
        ReadError<InstalledState>("{\r\n  \"version\": \"\u00e9\",\r\n  \"serial\": true\r\n}"),
        "not a valid InstalledState: expected an integer, found true at $.serial (line 3, "
        "byte 13)");
}

// An absent member must leave the record as if default-built, at the root as well as in nested
// entries.
TEST(FormatJsonReadTest, MissingMembersTakeDefaults) {
    EXPECT_EQ(Read<InstalledState>("{}"), InstalledState{});
    EXPECT_EQ(Read<ChannelFile>("{}"), ChannelFile{});
    EXPECT_EQ(Read<Journal>("{}"), Journal{});
    EXPECT_EQ(Read<Manifest>(R"({"files": {"a": {}}})").Files->at("a"), FileEntry{});
    const auto channel = Read<ChannelFile>(R"({"schema": 1, "launcher": {"version": "1.0.0"}})");
    // Maps of this record come back empty when absent, whereas the members checked at the end of
    // this test come back as none.
    EXPECT_TRUE(channel.Manifests.empty());
    EXPECT_TRUE(channel.Deltas.empty());
    // Stops the test if there is no launcher, because the next line dereferences it.
    ASSERT_TRUE(channel.Launcher);
    EXPECT_TRUE(channel.Launcher->Platforms.empty());
    EXPECT_FALSE(channel.Notes);
    EXPECT_FALSE(channel.Login);
    EXPECT_FALSE(channel.UpdateUrl);
}

// For members that accept null, null means the same as leaving the member out: a plain string
// becomes empty, an optional becomes none.
TEST(FormatJsonReadTest, NullGivesNoneWhereNoneIsPossible) {
    const auto state = Read<InstalledState>(
        R"({"version": null, "previous": null, "files": {"a": {"seed": null, "exec": null, "link": null, "patches": null}}})");
    EXPECT_EQ(state.Version, "");
    EXPECT_FALSE(state.Previous);
    EXPECT_EQ(state.Files->at("a"), FileEntry{});
    // Files itself is optional, so null leaves no map at all rather than an empty one.
    EXPECT_FALSE(Read<InstalledState>(R"({"files": null})").Files);
    EXPECT_EQ(Read<Journal>(R"({"from": null, "steps": null, "state": null, "skip": null})"),
              Journal{});
    // Login and updateUrl hold raw JSON, yet a null directly on them gives none, not a raw value
    // of kind Null. Manifests and deltas fall back to empty maps.
    const auto channel = Read<ChannelFile>(
        R"({"manifests": null, "deltas": null, "launcher": null, "notes": null, "login": null, "updateUrl": null})");
    EXPECT_EQ(channel, ChannelFile{});
    EXPECT_FALSE(Read<LoginFile>(R"({"login": null})").Login);
}

// Compares against explicit optionals, since a bare truth test on the optional would tell whether
// a value is present and not whether it is true.
TEST(FormatJsonReadTest, OptionalBooleansKeepFalseApartFromNone) {
    const auto manifest = Read<Manifest>(
        R"({"files": {"a": {"seed": false}, "b": {}, "c": {"seed": true, "exec": true}}})");
    EXPECT_EQ(manifest.Files->at("a").Seed, std::optional<bool>(false));
    EXPECT_EQ(manifest.Files->at("b").Seed, std::nullopt);
    EXPECT_EQ(manifest.Files->at("c").Seed, std::optional<bool>(true));
    EXPECT_EQ(manifest.Files->at("c").Exec, std::optional<bool>(true));
}

// Names differing in case or by a trailing space are unknown members. Skipped values may be of any
// kind and depth, with number forms that a typed member would refuse, and a schema nested inside
// one must not reach the record: 1 is expected, not 5 or 7.
TEST(FormatJsonReadTest, KeysMatchExactlyAndUnknownMembersAreSkipped) {
    const auto state = Read<InstalledState>(R"({
        "Schema": 5, "VERSION": "x", "version ": "y",
        "extra": {"a": [1, 2.5e300, {"b": null}, "s", true], "schema": 7},
        "more": [[[[{}]]]], "flag": false, "n": null, "num": -1.5E-7,
        "schema": 1
    })");
    EXPECT_EQ(state.Schema, 1);
    EXPECT_EQ(state.Version, "");
}

// Repeated names are accepted, and the last value stands.
TEST(FormatJsonReadTest, LaterKeyWins) {
    EXPECT_EQ(Read<InstalledState>(R"({"version": "1.1.1.1", "version": "2.2.2.2"})").Version,
              "2.2.2.2");
    // A record given twice is read afresh: nothing of the first one stays.
    const auto journal =
        Read<Journal>(R"({"state": {"version": "a", "previous": "p"}, "state": {"serial": 3}})");
    ASSERT_TRUE(journal.State);
    EXPECT_EQ(journal.State->Version, "");
    EXPECT_FALSE(journal.State->Previous);
    EXPECT_EQ(journal.State->Serial, 3);
    // A map entry given twice keeps its first place with the later value.
    const auto manifest = Read<Manifest>(
        R"({"files": {"a": {"size": 1, "z": 9}, "b": {"size": 2}, "a": {"size": 3}}})");
    ASSERT_EQ(manifest.Files->size(), 2u);
    EXPECT_EQ(manifest.Files->begin()->first, "a");
    EXPECT_EQ(manifest.Files->begin()->second.Size, 3);
    EXPECT_EQ(manifest.Files->begin()->second.Z, 0);
    const auto login =
        Read<LoginFile>(R"({"login": {"9": {"build": "a"}, "9": {"assetsHash": "h"}}})");
    // The same holds for login versions: the build from the first "9" is gone, leaving it empty
    // next to the later hash.
    EXPECT_EQ(login.Login->at("9"), (LoginValues{"", "h"}));
}

// The keys are chosen so that sorting would give a, m/x, z, which makes a sorted map fail.
TEST(FormatJsonReadTest, MapsKeepDocumentOrder) {
    const auto manifest = Read<Manifest>(R"({"files": {"z": {}, "a": {}, "m/x": {}}})");
    std::vector<std::string> keys;
    for (const auto& [key, entry] : *manifest.Files) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m/x"}));
}

TEST(FormatJsonReadTest, StringsDecodeEveryEscape) {
    // The raw literal passes the backslashes on untouched, so it is the JSON reader that decodes
    // them and not the C++ compiler.
    const auto list = Read<SkipList>(
        R"(["\"\\\/\b\f\n\r\t", "\u0000\u00e9\u20AC", "\ud83d\ude00", "\u002B<>&'`", "é€😀"])");
    EXPECT_EQ(list, (SkipList{"\"\\/\b\f\n\r\t", std::string("\0\u00e9\u20ac", 6), "\U0001F600",
                              "+<>&'`", "é€😀"}));
}

TEST(FormatJsonReadTest, ChannelFileReadsEveryMember) {
    const std::string digest(64, 'a');
    const auto channel = Read<ChannelFile>(R"({
  "schema": 1, "channel": "stable", "serial": 42, "version": "2024.5.17.1",
  "published": "2024-05-17T10:30:00Z", "required": true, "remindMinutes": 60,
  "manifests": {"win-x64": {"path": "releases/2024.5.17.1/win-x64.json.zst", "sha256": "s1", "size": 10}},
  "deltas": {"linux-x64": {"2024.5.10.3": {"path": "d", "sha256": "s2", "size": 11}}},
  "launcher": {"version": "1.4.2", "platforms": {"linux-x64": {"path": "l", "sha256": "s3", "size": 12}}},
  "notes": {"path": "releases/2024.5.17.1/notes.md", "sha256": "s4", "size": 13},
  "login": {"10": {"build": "b"}},
  "updateUrl": "https://example.org/updates/"
})");
    EXPECT_EQ(channel.Schema, 1);
    EXPECT_EQ(channel.Channel, "stable");
    EXPECT_EQ(channel.Serial, 42);
    EXPECT_EQ(channel.Version, "2024.5.17.1");
    // The first number counts 100-nanosecond ticks from the start of year 1, the second is the
    // offset from UTC in minutes, 0 for Z.
    EXPECT_EQ(channel.Published, (DateTimeOffset{638515386000000000, 0}));
    EXPECT_TRUE(channel.Required);
    EXPECT_EQ(channel.RemindMinutes, 60);
    EXPECT_EQ(channel.Manifests.at("win-x64"),
              (FileRef{"releases/2024.5.17.1/win-x64.json.zst", "s1", 10}));
    EXPECT_EQ(channel.Deltas.at("linux-x64").at("2024.5.10.3"), (FileRef{"d", "s2", 11}));
    // Comparing the optional directly needs no ASSERT first, as none is unequal to any value.
    EXPECT_EQ(channel.Launcher,
              (LauncherRelease{"1.4.2", {{"linux-x64", FileRef{"l", "s3", 12}}}}));
    EXPECT_EQ(channel.Notes, (FileRef{"releases/2024.5.17.1/notes.md", "s4", 13}));
    // Here login is kept as raw JSON, unlike in LoginFile, where it becomes a typed map.
    ASSERT_TRUE(channel.Login);
    EXPECT_EQ(channel.Login->Type, RawJson::Kind::Object);
    ASSERT_TRUE(channel.UpdateUrl);
    EXPECT_EQ(*channel.UpdateUrl,
              (RawJson{RawJson::Kind::String, "https://example.org/updates/", {}, {}}));
}

// Raw values are kept close to the source: both "9" members survive in their places, where a typed
// map would merge them, and numbers stay as text, so 1.50 keeps its zero and -0 its sign.
TEST(FormatJsonReadTest, RawValuesKeepOrderRepeatsAndNumberText) {
    const auto channel = Read<ChannelFile>(
        R"({"login": {"9": {"build": "a"}, "10": [1.50, -0, 2E+3, null, true, false, "s"], "9": {}}, "updateUrl": 17})");
    const RawJson& login = *channel.Login;
    // Guards the indexing below, which has no bounds check.
    ASSERT_EQ(login.Members.size(), 3u);
    EXPECT_EQ(login.Members[0].Name, "9");
    EXPECT_EQ(login.Members[1].Name, "10");
    EXPECT_EQ(login.Members[2].Name, "9");
    EXPECT_EQ(login.Members[0].Value.Members[0].Value.Text, "a");
    // Kind and text are gathered into pairs so that one comparison covers the whole array. Null,
    // true and false carry their meaning in the kind alone and have empty text.
    std::vector<std::pair<RawJson::Kind, std::string>> items;
    for (const RawJson& item : login.Members[1].Value.Items) {
        items.emplace_back(item.Type, item.Text);
    }
    using K = RawJson::Kind;
    EXPECT_EQ(items, (std::vector<std::pair<K, std::string>>{{K::Number, "1.50"},
                                                             {K::Number, "-0"},
                                                             {K::Number, "2E+3"},
                                                             {K::Null, ""},
                                                             {K::True, ""},
                                                             {K::False, ""},
                                                             {K::String, "s"}}));
    EXPECT_EQ(login.Members[2].Value.Type, K::Object);
    // A number is accepted for updateUrl as well as a string, because a raw member takes the value
    // as it finds it.
    EXPECT_EQ(*channel.UpdateUrl, (RawJson{K::Number, "17", {}, {}}));
}

// Aggregates are filled by position, so reordering the fields of a record breaks or silently
// shifts these expected values.
TEST(FormatJsonReadTest, ReadsEachDocumentType) {
    EXPECT_EQ(Read<SignatureFile>(R"({"key": "py-kikgvlr-0", "alg": "ed25519", "sig": "AA=="})"),
              (SignatureFile{"py-kikgvlr-0", "ed25519", "AA=="}));
    const auto delta = Read<DeltaManifest>(
        R"({"schema": 1, "version": "b", "from": "a", "platform": "win-x64", "changed": {"x": {"size": 1}}, "removed": ["y"]})");
    EXPECT_EQ(delta, (DeltaManifest{1, "b", "a", "win-x64",
                                    FileMap{{"x", FileEntry{1, "", 0, {}, {}, {}, {}}}},
                                    std::vector<std::string>{"y"}}));
    const auto journal = Read<Journal>(
        R"({"steps": [{"op": "link", "path": "l", "link": "t"}, {"op": "install", "path": "p"}], "skip": ["v"]})");
    // The install step has no link in the document, so its third field must be none rather than an
    // empty string.
    EXPECT_EQ(journal.Steps, (std::vector<JournalStep>{{"link", "l", "t"}, {"install", "p", {}}}));
    EXPECT_EQ(journal.Skip, (std::vector<std::string>{"v"}));
    EXPECT_EQ(Read<SkipList>(" [ ] "), SkipList{});
    const auto manifest = Read<Manifest>(
        R"({"packs": [{"name": "base", "sha256": "p", "size": 5, "files": 2, "unpacked": 9}], "commit": "c", "binaryCommit": "d"})");
    EXPECT_EQ(manifest.Packs, (std::vector<PackRef>{{"base", "p", 5, 2, 9}}));
    EXPECT_EQ(manifest.Commit, "c");
    EXPECT_EQ(manifest.BinaryCommit, "d");
}

}  // namespace
}  // namespace aw
