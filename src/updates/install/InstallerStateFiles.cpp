#include <string_view>

#include "updates/base/Errors.h"
#include "updates/format/FormatJson.h"
#include "updates/format/ReleaseVersion.h"
#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"

namespace aw {

namespace {

// The file's bytes, or none when it does not exist. Other failures are thrown.
std::optional<Bytes> ReadIfExists(const std::string& path) {
    try {
        return FileSystem::ReadAllBytes(path);
    } catch (const FileNotFoundError&) {
        return std::nullopt;
    }
}

// A state file that parsed may still lack members the engine goes on to use;
// such a file is refused here rather than met later as an empty value.
void Require(bool present, const std::string& path, std::string_view member) {
    if (!present) {
        throw InvalidDataError(path + " lacks \"" + std::string(member) + "\"");
    }
}

void RequireMembers(const InstalledState& state, const std::string& path,
                    std::string_view prefix = "") {
    const std::string at(prefix);
    Require(!state.Version.empty(), path, at + "version");
    // The version names the backup folder of an update and a rollback's aside
    // folder, where files are replaced and deleted: it must stay one name.
    if (!ReleaseVersion::Parse(state.Version)) {
        throw InvalidDataError(path + ": " + at + "version \"" + state.Version +
                               "\" is not a release version");
    }
    Require(!state.Platform.empty(), path, at + "platform");
    Require(state.Files.has_value(), path, at + "files");
}

void RequireMembers(const Journal& journal, const std::string& path) {
    Require(!journal.Kind.empty(), path, "kind");
    Require(!journal.To.empty(), path, "to");
    Require(!journal.Source.empty(), path, "source");
    Require(!journal.Backup.empty(), path, "backup");
    Require(journal.Steps.has_value(), path, "steps");
    Require(journal.State.has_value(), path, "state");
    RequireMembers(*journal.State, path, "state.");
}

// The parsed file at `path` with every member the engine uses, or none when
// it does not exist.
template <class State>
std::optional<State> ReadStateFile(const std::string& path) {
    const std::optional<Bytes> bytes = ReadIfExists(path);
    if (!bytes) {
        return std::nullopt;
    }
    auto state = Format::Read<State>(*bytes);
    RequireMembers(state, path);
    return state;
}

}  // namespace

std::optional<InstalledState> Installer::ReadInstalled(const std::string& folder) {
    return ReadInstalledFile(InstalledPath(folder));
}

std::optional<InstalledState> Installer::ReadInstalledFile(const std::string& path) {
    return ReadStateFile<InstalledState>(path);
}

std::optional<Journal> Installer::ReadJournal(const std::string& folder) {
    return ReadStateFile<Journal>(JournalPath(folder));
}

std::vector<std::string> Installer::ReadSkipped(const std::string& folder) {
    const std::optional<Bytes> bytes = ReadIfExists(SkipPath(folder));
    if (!bytes) {
        return {};
    }
    return Format::Read<std::vector<std::string>>(*bytes);
}

std::optional<std::string> Installer::RollbackTarget(const std::string& folder) {
    const std::optional<InstalledState> current = ReadInstalled(folder);
    if (!current || !current->Previous || !ReleaseVersion::Parse(*current->Previous)) {
        return std::nullopt;
    }
    const std::string backup = FileSystem::Join(BackupRoot(folder), *current->Previous);
    if (!FileSystem::FileExists(FileSystem::Join(backup, "installed.json"))) {
        return std::nullopt;
    }
    return current->Previous;
}

void Installer::RequireStateFolder(const std::string& folder) {
    // Without it there is neither an installed state nor a journal to finish.
    if (!FileSystem::DirectoryExists(StateFolder(folder))) {
        throw InvalidOperationError(folder + ": nothing is installed");
    }
}

void Installer::WriteAtomic(const std::string& path, std::span<const std::byte> bytes) {
    FileSystem::ReplaceDurably(path, bytes);
}

}  // namespace aw
