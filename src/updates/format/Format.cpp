/*
 * Builds the server's relative paths from names, versions, platforms and hashes, inserting each
 * piece exactly as given.
 */
#include "updates/format/Format.h"

namespace aw::Format {

namespace {

// Sums the lengths first so that one reservation holds the whole result.
std::string Concat(std::initializer_list<std::string_view> parts) {
    std::size_t length = 0;
    for (std::string_view part : parts) {
        length += part.size();
    }
    std::string joined;
    joined.reserve(length);
    for (std::string_view part : parts) {
        joined += part;
    }
    return joined;
}

}  // namespace

std::string ChannelPath(std::string_view name) {
    return Concat({"channels/", name, ".json"});
}

std::string SignaturePath(std::string_view name) {
    // The temporary from ChannelPath lives until the call ends, so the view of it stays valid:
    // "stable" gives "channels/stable.json.sig".
    return Concat({ChannelPath(name), ".sig"});
}

std::string ObjectPath(std::string_view sha256) {
    // The first two characters of the hash also name a directory: "ab12" gives "objects/ab/ab12".
    return Concat({"objects/", sha256.substr(0, 2), "/", sha256});
}

std::string PackPath(std::string_view sha256) {
    return Concat({"packs/", sha256});
}

std::string ManifestPath(std::string_view version, std::string_view platform) {
    return Concat({"releases/", version, "/", platform, ".json.zst"});
}

std::string DeltaPath(std::string_view version, std::string_view platform, std::string_view from) {
    // The starting release goes into the file name: version 2.0, platform "p" and from 1.9 give
    // "releases/2.0/p.from-1.9.json.zst".
    return Concat({"releases/", version, "/", platform, ".from-", from, ".json.zst"});
}

std::string NotesPath(std::string_view version) {
    return Concat({"releases/", version, "/notes.md"});
}

std::string LauncherPath(std::string_view version, std::string_view platform) {
    return Concat({"launcher/", version, "/", platform, ".tar.zst"});
}

}  // namespace aw::Format
