/*
 * Checks the rules for channel files, manifests, deltas and file lists, along with the exact text
 * of each refusal. The first three tables start from a valid object that each case changes, while
 * the last one holds whole file lists; a case expects either no exception or an InvalidDataError
 * with the given message. A few cases break two rules at once, and their message shows which rule
 * is judged first. The texts are compared whole, so rewording a message in Validate means changing
 * the tables here.
 */
#include "updates/trust/Validate.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/Throws.h"
#include "updates/base/Errors.h"
#include "updates/format/Format.h"

namespace aw {
namespace {

using test::ThrownMessage;

// 64 lower-case hex digits, the form the rules accept: the cases with 'A' or 'B' in upper case are
// refused.
const std::string kDigestA(64, 'a');
const std::string kDigestB(64, 'b');
// The valid channel and manifest are built from this, but the expected messages spell it out, so a
// change here has to be made in them as well.
constexpr const char* kVersion = "2024.5.17.1";

// The default size and the digest pass, so a case that only gives a path tests only the path.
FileRef RefAt(std::string path, std::int64_t size = 10) {
    return FileRef{std::move(path), kDigestA, size};
}

// A channel file that passes every rule; each case breaks one.
ChannelFile ValidChannel() {
    ChannelFile channel;
    channel.Schema = 1;
    channel.Channel = "stable";
    channel.Serial = 1;
    channel.Version = kVersion;
    channel.RemindMinutes = 60;
    channel.Manifests["win-x64"] = RefAt(Format::ManifestPath(kVersion, "win-x64"));
    return channel;
}

// `z` has to be at least 1, as it is by default: the file table refuses 0 as a bad size, while a
// `size` of 0 passes.
FileEntry Regular(std::int64_t size = 1, std::int64_t z = 1) {
    FileEntry entry;
    entry.Size = size;
    entry.Sha256 = kDigestA;
    entry.Z = z;
    return entry;
}

// A link gets no digest and keeps the default sizes; the rules for those do not apply to it.
FileEntry LinkTo(std::string target) {
    FileEntry entry;
    entry.Link = std::move(target);
    return entry;
}

struct ChannelCase {
    const char* name;
    std::function<void(ChannelFile&)> change;
    const char* message;  // nullptr: the channel passes
};

TEST(ValidateTest, ChannelRulesInOrder) {
    const ChannelCase cases[] = {
        {"valid", [](ChannelFile&) {}, nullptr},
        {"remind 1", [](ChannelFile& c) { c.RemindMinutes = 1; }, nullptr},
        {"remind 1440", [](ChannelFile& c) { c.RemindMinutes = 1440; }, nullptr},
        {"schema 2", [](ChannelFile& c) { c.Schema = 2; },
         "channel schema 2, this launcher reads 1"},
        {"serial 0 before version",
         [](ChannelFile& c) {
             // Two faults at once: only the serial is reported, so it is judged before the
             // version.
             c.Serial = 0;
             c.Version = "bad";
         },
         "channel serial must be positive"},
        {"version", [](ChannelFile& c) { c.Version = "2024.13.1.1"; },
         "channel version \"2024.13.1.1\" is not a release version"},
        {"absent version", [](ChannelFile& c) { c.Version.clear(); },
         "channel version \"\" is not a release version"},
        {"remind 0", [](ChannelFile& c) { c.RemindMinutes = 0; },
         "remindMinutes must be 1 to 1440"},
        {"remind 1441", [](ChannelFile& c) { c.RemindMinutes = 1441; },
         "remindMinutes must be 1 to 1440"},
        {"no manifest", [](ChannelFile& c) { c.Manifests.clear(); },
         "the channel names no manifest"},
        {"manifest of another version",
         [](ChannelFile& c) {
             // The path must follow from the channel's own version, 2024.5.17.1, and the map key,
             // so this one is refused although it is well formed.
             c.Manifests["win-x64"].Path = "releases/2024.5.16.1/win-x64.json.zst";
         },
         "\"releases/2024.5.16.1/win-x64.json.zst\" should be "
         "\"releases/2024.5.17.1/win-x64.json.zst\""},
        {"manifest of another platform",
         [](ChannelFile& c) {
             // The valid entry for win-x64 stays, so the complaint is about the new key: its path
             // has to name linux-x64.
             c.Manifests["linux-x64"] = RefAt(Format::ManifestPath(kVersion, "win-x64"));
         },
         "\"releases/2024.5.17.1/win-x64.json.zst\" should be "
         "\"releases/2024.5.17.1/linux-x64.json.zst\""},
        {"any platform key",
         [](ChannelFile& c) {
             // A manifest may be keyed by a platform that the launcher entry below refuses as
             // unknown, as long as its path fits the key.
             c.Manifests["osx-arm64"] = RefAt(Format::ManifestPath(kVersion, "osx-arm64"));
         },
         nullptr},
        {"manifest of size 0", [](ChannelFile& c) { c.Manifests["win-x64"].Size = 0; },
         "releases/2024.5.17.1/win-x64.json.zst: bad hash or size"},
        {"manifest with an upper-case digest",
         [](ChannelFile& c) { c.Manifests["win-x64"].Sha256 = std::string(64, 'A'); },
         "releases/2024.5.17.1/win-x64.json.zst: bad hash or size"},
        {"delta",
         [](ChannelFile& c) {
             c.Deltas["win-x64"]["2024.5.10.3"] =
                 RefAt(Format::DeltaPath(kVersion, "win-x64", "2024.5.10.3"));
         },
         nullptr},
        {"delta from a bad version",
         [](ChannelFile& c) {
             // The path is built from the same short version and fits its key, so only the version
             // itself can be at fault.
             c.Deltas["win-x64"]["2024.5"] =
                 RefAt(Format::DeltaPath(kVersion, "win-x64", "2024.5"));
         },
         "delta from \"2024.5\" is not a release version"},
        {"delta at the wrong path",
         [](ChannelFile& c) {
             c.Deltas["win-x64"]["2024.5.10.3"] = RefAt(Format::ManifestPath(kVersion, "win-x64"));
         },
         "\"releases/2024.5.17.1/win-x64.json.zst\" should be "
         "\"releases/2024.5.17.1/win-x64.from-2024.5.10.3.json.zst\""},
        {"notes of 65536 bytes",
         [](ChannelFile& c) { c.Notes = RefAt(Format::NotesPath(kVersion), 65536); }, nullptr},
        {"notes of 65537 bytes",
         [](ChannelFile& c) { c.Notes = RefAt(Format::NotesPath(kVersion), 65537); },
         "notes of 65537 bytes; at most 65536"},
        {"notes path before size",
         [](ChannelFile& c) { c.Notes = RefAt("releases/x/notes.md", 65537); },
         "\"releases/x/notes.md\" should be \"releases/2024.5.17.1/notes.md\""},
        {"launcher",
         [](ChannelFile& c) {
             c.Launcher = LauncherRelease{
                 "1.2.3", {{"linux-x64", RefAt(Format::LauncherPath("1.2.3", "linux-x64"))}}};
         },
         nullptr},
        {"launcher version 1.2",
         [](ChannelFile& c) {
             // There is no platform here either; the version is judged first.
             c.Launcher = LauncherRelease{"1.2", {}};
         },
         "launcher version \"1.2\" is not x.y.z"},
        {"launcher without platforms",
         [](ChannelFile& c) {
             c.Launcher = LauncherRelease{"1.2.3", {}};
         },
         "the launcher entry names no platform"},
        {"launcher for an unknown platform",
         [](ChannelFile& c) {
             // The path fits the platform, so the refusal is about the platform alone.
             c.Launcher = LauncherRelease{
                 "1.2.3", {{"osx-arm64", RefAt(Format::LauncherPath("1.2.3", "osx-arm64"))}}};
         },
         "launcher for unknown platform osx-arm64"},
        {"launcher at the wrong path",
         [](ChannelFile& c) {
             c.Launcher = LauncherRelease{
                 "1.2.3", {{"win-x64", RefAt(Format::LauncherPath("1.2.4", "win-x64"))}}};
         },
         "\"launcher/1.2.4/win-x64.tar.zst\" should be \"launcher/1.2.3/win-x64.tar.zst\""},
    };
    for (const ChannelCase& test : cases) {
        ChannelFile channel = ValidChannel();
        test.change(channel);
        if (test.message == nullptr) {
            EXPECT_NO_THROW(Validate::Channel(channel)) << test.name;
        } else {
            EXPECT_EQ(ThrownMessage<InvalidDataError>([&] { Validate::Channel(channel); }),
                      test.message)
                << test.name;
        }
    }
}

Manifest ValidManifest() {
    Manifest manifest;
    manifest.Schema = 1;
    manifest.Version = kVersion;
    manifest.Platform = "win-x64";
    manifest.Files = FileMap{{"bin/game.exe", Regular()}};
    // Files and Packs are optional values, and the table tells absent from empty: a manifest
    // without a packs list is refused, one with an empty list passes.
    manifest.Packs = std::vector<PackRef>{PackRef{"base", kDigestB, 100, 3, 1000}};
    return manifest;
}

TEST(ValidateTest, ManifestRulesInOrder) {
    // The wrong z of bin/game.exe brings the same text as in the file table, so the manifest check
    // covers its files as well.
    const struct {
        const char* name;
        std::function<void(Manifest&)> change;
        const char* message;
    } cases[] = {
        {"valid", [](Manifest&) {}, nullptr},
        {"no packs at all is fine", [](Manifest& m) { m.Packs->clear(); }, nullptr},
        {"schema", [](Manifest& m) { m.Schema = 3; }, "manifest schema 3"},
        {"platform", [](Manifest& m) { m.Platform = "linux-x64"; },
         "manifest is for linux-x64, not win-x64"},
        {"version", [](Manifest& m) { m.Version = "2024.5.16.1"; },
         "manifest is for 2024.5.16.1, the channel says 2024.5.17.1"},
        {"missing files", [](Manifest& m) { m.Files.reset(); }, "manifest has no files"},
        {"bad file", [](Manifest& m) { (*m.Files)["bin/game.exe"].Z = 0; },
         "bin/game.exe: bad size"},
        {"missing packs", [](Manifest& m) { m.Packs.reset(); }, "manifest has no packs list"},
        {"pack of size 0", [](Manifest& m) { (*m.Packs)[0].Size = 0; }, "bad pack base"},
        {"pack without files", [](Manifest& m) { (*m.Packs)[0].Files = 0; }, "bad pack base"},
        {"pack digest", [](Manifest& m) { (*m.Packs)[0].Sha256 = "x"; }, "bad pack base"},
    };
    for (const auto& test : cases) {
        Manifest manifest = ValidManifest();
        test.change(manifest);
        if (test.message == nullptr) {
            EXPECT_NO_THROW(Validate::Manifest(manifest, "win-x64", kVersion)) << test.name;
        } else {
            // The platform and version asked for come from the caller, as a manifest can be valid
            // in itself and still belong to another release.
            EXPECT_EQ(ThrownMessage<InvalidDataError>(
                          [&] { Validate::Manifest(manifest, "win-x64", kVersion); }),
                      test.message)
                << test.name;
        }
    }
}

DeltaManifest ValidDelta() {
    DeltaManifest delta;
    delta.Schema = 1;
    // The change runs from 2024.5.1.1 to 2024.6.1.1: Version is the target, From the start.
    delta.Version = "2024.6.1.1";
    delta.From = "2024.5.1.1";
    delta.Platform = "win-x64";
    delta.Changed = FileMap{{"a.txt", Regular()}};
    delta.Removed = std::vector<std::string>{"old.txt"};
    return delta;
}

TEST(ValidateTest, DeltaRulesInOrder) {
    // Schema, platform and both versions share one message, which is why schema 2 gives a text
    // whose two sides read alike. A path may be both removed and changed, and removed paths go
    // through the path rules, which refuse "../x".
    const struct {
        const char* name;
        std::function<void(DeltaManifest&)> change;
        const char* message;
    } cases[] = {
        {"valid", [](DeltaManifest&) {}, nullptr},
        {"removed also changed", [](DeltaManifest& d) { d.Removed->push_back("a.txt"); }, nullptr},
        {"other from", [](DeltaManifest& d) { d.From = "2024.5.2.1"; },
         "delta 2024.5.2.1 -> 2024.6.1.1 (win-x64) does not match 2024.5.1.1 -> 2024.6.1.1 "
         "(win-x64)"},
        {"schema 2 with matching versions", [](DeltaManifest& d) { d.Schema = 2; },
         "delta 2024.5.1.1 -> 2024.6.1.1 (win-x64) does not match 2024.5.1.1 -> 2024.6.1.1 "
         "(win-x64)"},
        {"other platform", [](DeltaManifest& d) { d.Platform = "linux-x64"; },
         "delta 2024.5.1.1 -> 2024.6.1.1 (linux-x64) does not match 2024.5.1.1 -> 2024.6.1.1 "
         "(win-x64)"},
        {"missing changed", [](DeltaManifest& d) { d.Changed.reset(); },
         "delta has no changed files"},
        {"missing removed", [](DeltaManifest& d) { d.Removed.reset(); },
         "delta has no removed list"},
        {"removed path climbs", [](DeltaManifest& d) { d.Removed->push_back("../x"); },
         "refused path \"../x\": a '..' segment"},
    };
    for (const auto& test : cases) {
        DeltaManifest delta = ValidDelta();
        test.change(delta);
        const auto validate = [&] {
            // The target version goes before the start, the reverse of the order in the messages;
            // both are plain strings, so swapping them would compile.
            Validate::Delta(delta, "win-x64", "2024.6.1.1", "2024.5.1.1");
        };
        if (test.message == nullptr) {
            EXPECT_NO_THROW(validate()) << test.name;
        } else {
            EXPECT_EQ(ThrownMessage<InvalidDataError>(validate), test.message) << test.name;
        }
    }
}

TEST(ValidateTest, FileRules) {
    FileEntry patched = Regular();
    // Patches is optional and has to be created before a digest can be put in. The key is a digest
    // in the accepted form, the value a size above 0.
    patched.Patches.emplace();
    (*patched.Patches)[kDigestB] = 5;
    FileEntry upper_patch = Regular();
    upper_patch.Patches.emplace();
    (*upper_patch.Patches)[std::string(64, 'B')] = 5;
    FileEntry empty_patch = Regular();
    empty_patch.Patches.emplace();
    (*empty_patch.Patches)[kDigestB] = 0;
    FileEntry bad_digest = Regular();
    bad_digest.Sha256 = "abc";

    // Links are followed through other links, not just read as text. "x/../y" alone would be "y",
    // but with x pointing to "." the step ".." starts at the root and leaves the release. In the
    // folder chain, bin/tool reaches lib/up, which is the root again, and ".." climbs out in the
    // same way. "../current/bin/tool" becomes v2/bin/tool and stays inside. The search for a link
    // ignores case, and a loop such as a to b to a has to end without an error.
    const struct {
        const char* name;
        FileMap files;
        const char* message;
    } cases[] = {
        {"empty file with z 1", {{"a", Regular(0, 1)}}, nullptr},
        {"z 0", {{"a", Regular(1, 0)}}, "a: bad size"},
        {"negative size", {{"a", Regular(-1, 1)}}, "a: bad size"},
        {"bad digest", {{"a", bad_digest}}, "a: bad sha256"},
        {"patch", {{"a", patched}}, nullptr},
        {"patch keyed by an upper-case digest", {{"a", upper_patch}}, "a: bad patch"},
        {"patch of size 0", {{"a", empty_patch}}, "a: bad patch"},
        {"link without digest or size", {{"bin/tool", LinkTo("../lib/x")}}, nullptr},
        {"link outside",
         {{"bin/tool", LinkTo("../../x")}},
         "bin/tool: a link target outside the release"},
        {"absolute link",
         {{"tool", LinkTo("/usr/lib")}},
         "tool: an absolute or non-portable link target"},
        {"case twins before digests",
         {{"Data/A.txt", bad_digest}, {"data/a.txt", Regular()}},
         "refused paths \"Data/A.txt\" and \"data/a.txt\": they differ only by case"},
        {"a link chain that climbs out",
         {{"x", LinkTo(".")}, {"tool", LinkTo("x/../y")}},
         "tool: a link target outside the release"},
        {"a chain through a folder link",
         {{"lib/up", LinkTo("..")}, {"bin/tool", LinkTo("../lib/up/../escape")}},
         "bin/tool: a link target outside the release"},
        {"a chain that stays inside",
         {{"current", LinkTo("v2")}, {"bin/tool", LinkTo("../current/bin/tool")}},
         nullptr},
        {"a chain matched ignoring case",
         {{"X", LinkTo(".")}, {"tool", LinkTo("x/../y")}},
         "tool: a link target outside the release"},
        {"a loop stays inside",
         {{"a", LinkTo("b")}, {"b", LinkTo("a")}, {"c", LinkTo("a/x")}},
         nullptr},
    };
    // The case twins also hold a bad digest, but the report is about the paths: the names are
    // judged before the digests.
    for (const auto& test : cases) {
        if (test.message == nullptr) {
            EXPECT_NO_THROW(Validate::Files(test.files)) << test.name;
        } else {
            EXPECT_EQ(ThrownMessage<InvalidDataError>([&] { Validate::Files(test.files); }),
                      test.message)
                << test.name;
        }
    }
}

}  // namespace
}  // namespace aw
