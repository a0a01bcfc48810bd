#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

#include "InstallerFixture.h"
#include "support/RawJsonText.h"
#include "support/ZstdEncode.h"
#include "updates/base/Errors.h"
#include "updates/format/Format.h"
#include "updates/format/FormatJson.h"
#include "updates/trust/Base64.h"

namespace aw::test {
namespace {

const std::string kHash(64, 'a');
const std::string kManifest = Format::ManifestPath(kV2, "linux-x64");
const std::string kDelta = Format::DeltaPath(kV2, "linux-x64", kV1);

// One way the channel, the server or the client folder can be wrong, and what
// the check must make of it. Messages name the server as {server} and the
// client folder as {client}, its installed.json as {installed}.
struct Mutation {
    std::string Name;
    std::function<void(ReleaseBuilder&)> Describe;
    std::function<void(const ReleaseTree&, const std::string& client)> Damage;
    const std::type_info* Kind;  // none: the check goes on
    std::string Message;
    bool LoginWritten;
};

void PrintTo(const Mutation& mutation, std::ostream* out) {
    *out << mutation.Name;
}

void InstallV1(const ReleaseTree& tree, const std::string& client) {
    tree.Install(client, kV1);
}

void WriteSignature(const ReleaseTree& tree, std::string_view text) {
    tree.Write(Format::SignaturePath("stable"), AsBytes(text));
}

std::string Expand(std::string text, std::string_view name, std::string_view value) {
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
        text.replace(at, name.size(), value);
        at += value.size();
    }
    return text;
}

const std::vector<Mutation> kMutations = {
    {"signed by another key",
     [](ReleaseBuilder& b) { b.Signer = TestSigner::Generate(); },
     {},
     &typeid(UpdateRefusedException),
     "{server}: the channel file is not signed by a Ashfen Warden release key",
     false},
    {"one byte of the channel changed",
     {},
     [](const ReleaseTree& tree, const std::string&) {
         tree.ChangeByte(Format::ChannelPath("stable"), 40);
     },
     &typeid(UpdateRefusedException),
     "{server}: the channel file is not signed by a Ashfen Warden release key",
     false},
    {"a signature of 63 bytes",
     {},
     [](const ReleaseTree& tree, const std::string&) {
         const Bytes short_signature(63, std::byte{7});
         WriteSignature(
             tree, AsText(Format::Write(SignatureFile{std::string(Signing::kBuildKeyId), "ed25519",
                                                      Base64::Encode(short_signature)})));
     },
     &typeid(UpdateRefusedException),
     "{server}: the channel file is not signed by a Ashfen Warden release key",
     false},
    {"a signature file that is no JSON",
     {},
     [](const ReleaseTree& tree, const std::string&) { WriteSignature(tree, "signed, honestly"); },
     &typeid(InvalidDataError),
     "not a valid SignatureFile: expected a JSON value at $ (line 1, byte 1)",
     false},
    {"a web page in place of the channel",
     {},
     [](const ReleaseTree& tree, const std::string&) {
         tree.Write(Format::ChannelPath("stable"),
                    AsBytes("<!DOCTYPE html><html><body>Log in to the hotel's network"));
         WriteSignature(tree, "<!DOCTYPE html><html><body>Log in to the hotel's network");
     },
     &typeid(HttpRequestError),
     "{server} sent no update channel (its answer is not JSON); the network may need a login in "
     "the browser first, as in hotels and cafés: open a web page, log in, then try again",
     false},
    {"a channel that breaks the release rules",
     [](ReleaseBuilder& b) { b.RemindMinutes = 0; },
     {},
     &typeid(InvalidDataError),
     "remindMinutes must be 1 to 1440",
     false},
    {"a lower serial", [](ReleaseBuilder& b) { b.Serial = 1; },
     [](const ReleaseTree& tree, const std::string& client) { tree.Install(client, kV2); },
     &typeid(UpdateRefusedException),
     "the channel's serial 1 is lower than the installed 2: an old channel file", false},
    {"an equal serial with another version", [](ReleaseBuilder& b) { b.Serial = 1; }, InstallV1,
     nullptr, "", true},
    {"a client folder of another platform",
     {},
     [](const ReleaseTree& tree, const std::string& client) {
         InstalledState state = tree.Install(client, kV1);
         state.Platform = "win-x64";
         Installer::WriteAtomic(Installer::InstalledPath(client), Format::Write(state));
     },
     &typeid(UpdateRefusedException),
     "{client} holds a win-x64 client, not linux-x64",
     false},
    {"an installed.json without files",
     {},
     [](const ReleaseTree&, const std::string& client) {
         FileSystem::CreateDirectories(client + "/.aw");
         FileSystem::WriteAllBytes(
             Installer::InstalledPath(client),
             AsBytes(R"({"version": "2024.5.17.1", "platform": "linux-x64"})"));
     },
     &typeid(InvalidDataError),
     "{installed} lacks \"files\"",
     false},
    {"no build for the platform",
     [](ReleaseBuilder& b) { b.Platforms = {"win-x64"}; },
     {},
     &typeid(UpdateRefusedException),
     "release 2024.5.18.1 has no linux-x64 build",
     false},
    {"a git checkout",
     {},
     [](const ReleaseTree&, const std::string& client) {
         FileSystem::CreateDirectories(client + "/.git");
     },
     &typeid(UpdateRefusedException),
     "{client} is a git checkout, which the installer never changes",
     false},
    {"a file named .git",
     {},
     [](const ReleaseTree&, const std::string& client) {
         FileSystem::CreateDirectories(client);
         FileSystem::WriteAllBytes(client + "/.git", AsBytes("gitdir: elsewhere"));
     },
     &typeid(UpdateRefusedException),
     "{client} is a git checkout, which the installer never changes",
     false},
    {"a manifest that does not match its digest",
     {},
     [](const ReleaseTree& tree, const std::string&) { tree.ChangeByte(kManifest, 20); },
     &typeid(InvalidDataError),
     kManifest + " does not match the signed release",
     true},
    {"a manifest missing on the server",
     {},
     [](const ReleaseTree& tree, const std::string&) { tree.Remove(kManifest); },
     &typeid(HttpStatusException),
     "GET " + kManifest + ": 404 Not Found",
     true},
    {"a delta that does not match its digest",
     {},
     [](const ReleaseTree& tree, const std::string& client) {
         InstallV1(tree, client);
         tree.ChangeByte(kDelta, 20);
     },
     &typeid(InvalidDataError),
     kDelta + " does not match the signed release",
     true},
    {"a delta missing on the server (no fallback to the manifest)",
     {},
     [](const ReleaseTree& tree, const std::string& client) {
         InstallV1(tree, client);
         tree.Remove(kDelta);
     },
     &typeid(HttpStatusException),
     "GET " + kDelta + ": 404 Not Found",
     true},
    {"a manifest beyond 256 MiB decompressed",
     [](ReleaseBuilder& b) {
         b.Replace[kManifest] = ZstdEncode::RepeatedByte(std::byte{' '}, 268435456 + 1);
     },
     {},
     &typeid(InvalidDataError),
     "decompresses to more than 268435456 bytes",
     true},
    {"a delta beyond 64 MiB decompressed",
     [](ReleaseBuilder& b) {
         b.Replace[kDelta] = ZstdEncode::RepeatedByte(std::byte{' '}, 67108864 + 1);
     },
     InstallV1, &typeid(InvalidDataError), "decompresses to more than 67108864 bytes", true},
    {"a manifest path that climbs out of the folder",
     [](ReleaseBuilder& b) {
         b.EditManifest = [](Manifest& m) {
             m.Files->emplace("data/../../evil", m.Files->at("a"));
         };
     },
     {},
     &typeid(InvalidDataError),
     "refused path \"data/../../evil\": a '..' segment",
     true},
    {"an absolute manifest path",
     [](ReleaseBuilder& b) {
         b.EditManifest = [](Manifest& m) { m.Files->emplace("/etc/evil", m.Files->at("a")); };
     },
     {},
     &typeid(InvalidDataError),
     "refused path \"/etc/evil\": an absolute path",
     true},
    {"a delta path that climbs out of the folder",
     [](ReleaseBuilder& b) {
         b.EditManifest = [](Manifest& m) {
             if (m.Version == kV2) {
                 m.Files->emplace("../evil", m.Files->at("a"));
             }
         };
     },
     InstallV1, &typeid(InvalidDataError), "refused path \"../evil\": a '..' segment", true},
};

class CheckRefusalTest : public InstallerTest, public ::testing::WithParamInterface<Mutation> {};

TEST_P(CheckRefusalTest, RefusesAndWritesOnlyWhatItMay) {
    const Mutation& mutation = GetParam();
    ReleaseBuilder builder{
        .Releases = {{.Version = kV1, .Files = {{"a", "alpha"}, {"b", "beta"}}},
                     {.Version = kV2, .Files = {{"a", "alpha 2"}, {"b", "beta"}, {"c", "gamma"}}}},
        .Login = RawJsonOf(R"({"7": {"build": "b7", "assetsHash": ")" + kHash + R"("}})")};
    if (mutation.Describe) {
        mutation.Describe(builder);
    }
    const ReleaseTree& tree = Serve(builder);
    if (mutation.Damage) {
        mutation.Damage(tree, client_);
    }
    const auto before = Snapshot(client_);

    std::string message;
    const std::type_info* kind = nullptr;
    try {
        Check();
    } catch (const std::exception& error) {
        kind = &typeid(error);
        message = error.what();
    }

    if (mutation.Kind == nullptr) {
        EXPECT_EQ(kind, nullptr) << message;
    } else {
        ASSERT_NE(kind, nullptr) << "nothing thrown";
        EXPECT_EQ(*kind, *mutation.Kind) << kind->name() << ": " << message;
        const std::string expected =
            Expand(Expand(Expand(mutation.Message, "{server}", server_->Url()), "{installed}",
                          Installer::InstalledPath(client_)),
                   "{client}", client_);
        EXPECT_EQ(message, expected);
    }
    auto after = Snapshot(client_);
    EXPECT_TRUE(FileSystem::DirectoryExists(client_));
    EXPECT_EQ(after.erase(".aw/login.json"), mutation.LoginWritten ? 1u : 0u);
    if (mutation.LoginWritten && !before.contains(".aw")) {
        EXPECT_EQ(after.erase(".aw"), 1u);
    }
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Mutations, CheckRefusalTest, ::testing::ValuesIn(kMutations),
                         [](const ::testing::TestParamInfo<Mutation>& param) {
                             std::string name;
                             for (const char c : param.param.Name) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) {
                                     name += c;
                                 }
                             }
                             return name;
                         });

}  // namespace
}  // namespace aw::test
