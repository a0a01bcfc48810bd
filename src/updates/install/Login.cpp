/*
 * Keeps a client folder's login.json in step with the login values of a channel file. Apply
 * compares serials first, then removes the file, leaves it alone or replaces it, and returns a
 * line saying what happened, or none when there was nothing to do. Parse accepts the channel's
 * values as a whole or throws, with Problem judging each version's pair, so a partly valid set is
 * never written. Read gives back the stored file, or none when it is missing, unreadable or
 * malformed.
 */
#include "updates/install/Login.h"

#include <algorithm>

#include "updates/base/Decimal.h"
#include "updates/base/Errors.h"
#include "updates/format/FormatJson.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/Hashing.h"

namespace aw::Login {

namespace {

constexpr std::size_t kMaxClientVersionLength = 8;

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The last member of `object` called `name` when it is a string (the reader
// of the update files lets a later member win too), else the empty text.
std::string StringMember(const RawJson& object, std::string_view name) {
    std::string text;
    for (const RawJsonMember& member : object.Members) {
        if (member.Name == name) {
            // A later member that is not a string clears an earlier string: "build": "a" followed
            // by "build": 5 gives "". Parse then refuses the pair, because neither the build nor
            // the hash may be empty.
            text = member.Value.Type == RawJson::Kind::String ? member.Value.Text : std::string();
        }
    }
    return text;
}

// The bytes of the file, or none when it is missing or cannot be read.
std::optional<Bytes> ReadBytes(const std::string& path) {
    // Only these two errors count as no file; others reach the caller.
    try {
        return FileSystem::ReadAllBytes(path);
    } catch (const IoError&) {
        return std::nullopt;
    } catch (const AccessDeniedError&) {
        return std::nullopt;
    }
}

std::optional<LoginFile> ParseFile(const std::optional<Bytes>& bytes) {
    if (!bytes) {
        return std::nullopt;
    }
    try {
        return Format::Read<LoginFile>(*bytes);
    } catch (const InvalidDataError&) {
        return std::nullopt;
    }
}

// A missing member and a JSON null both mean no values. An empty object does not: Parse accepts it
// and gives an empty map.
bool HasValues(const ChannelFile& channel) {
    return channel.Login && channel.Login->Type != RawJson::Kind::Null;
}

std::string WrittenLine(std::int64_t serial, const std::map<std::string, LoginValues>& values) {
    std::string line = "login values of serial " + Decimal(serial) + " written: ";
    // The map orders versions as text, so "10" is listed before "9".
    for (auto it = values.begin(); it != values.end(); ++it) {
        line += (it == values.begin() ? "" : ", ") + it->first;
    }
    return line;
}

}  // namespace

std::string FilePath(std::string_view folder) {
    return FileSystem::Join(FileSystem::Join(folder, ".aw"), "login.json");
}

bool IsClientVersion(std::string_view text) noexcept {
    return !text.empty() && text.size() <= kMaxClientVersionLength &&
           std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool IsBuild(std::string_view text) noexcept {
    // The range runs from space to '~'. Bytes above 0x7F fail whether char is signed (negative) or
    // unsigned (too large).
    return !text.empty() && text.size() <= kMaxBuildLength &&
           std::ranges::all_of(text, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// None means the pair is acceptable. The version is checked first because the later messages start
// with it.
std::optional<std::string> Problem(std::string_view version,
                                   const std::optional<LoginValues>& values) {
    if (!IsClientVersion(version)) {
        return Quoted(version) + " is not a client version (digits)";
    }
    const std::string name(version);
    if (!values) {
        return name + ": no values";
    }
    if (!IsBuild(values->Build)) {
        return name + ": the build is not 1 to " + Decimal(kMaxBuildLength) +
               " printable ASCII characters";
    }
    if (!Hashing::IsSha256(values->AssetsHash)) {
        return name + ": the assets hash is not 64 lowercase hex digits";
    }
    return std::nullopt;
}

std::map<std::string, LoginValues> Parse(const std::optional<RawJson>& login) {
    if (!login || login->Type != RawJson::Kind::Object) {
        throw InvalidDataError("login is not an object");
    }
    std::map<std::string, LoginValues> values;
    for (const RawJsonMember& member : login->Members) {
        const std::string& name = member.Name;
        if (!IsClientVersion(name)) {
            throw InvalidDataError(Quoted(name) + " is not a client version (digits)");
        }
        // Unlike repeated members inside one version, where the last wins, a repeated version is
        // refused, as emplace would silently keep the first.
        if (values.contains(name)) {
            throw InvalidDataError(name + " is there twice");
        }
        if (member.Value.Type != RawJson::Kind::Object) {
            throw InvalidDataError(name + ": not an object");
        }
        LoginValues pair{StringMember(member.Value, "build"),
                         StringMember(member.Value, "assetsHash")};
        if (auto problem = Problem(name, pair)) {
            throw InvalidDataError(*problem);
        }
        values.emplace(name, std::move(pair));
    }
    return values;
}

std::optional<LoginFile> Read(std::string_view folder) {
    return ParseFile(ReadBytes(FilePath(folder)));
}

std::optional<std::string> Apply(std::string_view folder, const ChannelFile& channel) {
    const std::string path = FilePath(folder);
    // The raw bytes are kept beside the parsed form: the parsed one gives the serial, the bytes
    // decide later whether a write is needed.
    const std::optional<Bytes> existing_bytes = ReadBytes(path);
    const std::optional<LoginFile> existing = ParseFile(existing_bytes);
    // Runs before the test for missing values, so an older channel can't remove newer ones. With 7
    // stored, 6 is kept out while 7 goes on. A file that can't be parsed has no serial and blocks
    // nothing.
    if (existing && channel.Serial < existing->Serial) {
        return "login values: the channel's serial " + Decimal(channel.Serial) +
               " is lower than login.json's " + Decimal(existing->Serial) + "; kept";
    }
    if (!HasValues(channel)) {
        // Asks the file system instead of `existing`, so that a malformed login.json is removed
        // too.
        if (!FileSystem::EntryExists(path)) {
            return std::nullopt;
        }
        FileSystem::RemoveFile(path);
        return "login values: the channel has none; login.json removed";
    }
    std::map<std::string, LoginValues> values;
    try {
        values = Parse(channel.Login);
    } catch (const InvalidDataError& error) {
        return std::string("login values refused (") + error.what() + "); login.json left as it is";
    }
    // Must come before the next statement, which moves `values` away.
    const std::string line = WrittenLine(channel.Serial, values);
    const Bytes bytes = Format::Write(LoginFile{1, channel.Serial, std::move(values)});
    // No existing bytes never equal the new ones, so a missing file is written; identical content
    // is left untouched and reports nothing.
    if (existing_bytes == bytes) {
        return std::nullopt;
    }
    FileSystem::CreateDirectories(FileSystem::Parent(path));
    FileSystem::ReplaceDurably(path, bytes);
    return line;
}

}  // namespace aw::Login
