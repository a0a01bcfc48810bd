#pragma once

#include <array>
#include <string>
#include <string_view>

// The layout of the update server: where each file lies relative to the base
// address, and the platforms a launcher build may name. The path functions join
// their arguments exactly as they come; callers validate versions and digests.
namespace aw::Format {

// Platform ids, in this order.
inline constexpr std::array<std::string_view, 2> KnownPlatforms = {"win-x64", "linux-x64"};

// "channels/" + name + ".json"
std::string ChannelPath(std::string_view name);
// ChannelPath(name) + ".sig"
std::string SignaturePath(std::string_view name);
// "objects/" + the digest's first two characters + "/" + the digest
std::string ObjectPath(std::string_view sha256);
// "packs/" + the pack's digest
std::string PackPath(std::string_view sha256);
// "releases/" + version + "/" + platform + ".json.zst"
std::string ManifestPath(std::string_view version, std::string_view platform);
// "releases/" + version + "/" + platform + ".from-" + from + ".json.zst"
std::string DeltaPath(std::string_view version, std::string_view platform, std::string_view from);
// "releases/" + version + "/notes.md"
std::string NotesPath(std::string_view version);
// "launcher/" + version + "/" + platform + ".tar.zst"
std::string LauncherPath(std::string_view version, std::string_view platform);

}  // namespace aw::Format
