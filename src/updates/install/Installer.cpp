/*
 * Sets up an installer's fixed settings and derives the paths of its state entries. The path
 * helpers all build on StateFolder, so the ".aw" name is set in one place.
 */
#include "updates/install/Installer.h"

#include <utility>

#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

namespace aw {

namespace {

std::string StateEntry(std::string_view folder, std::string_view name) {
    return FileSystem::Join(Installer::StateFolder(folder), name);
}

}  // namespace

// A given key table replaces the release keys, even when it is empty; the two are not merged.
Installer::Installer(std::shared_ptr<IReleaseSource> source, std::string platform,
                     std::optional<Signing::KeyTable> trusted_keys, LogSink log,
                     std::int32_t parallelism, InstallerOptions options)
    : source_(std::move(source)),
      platform_(std::move(platform)),
      trusted_keys_(trusted_keys ? std::move(*trusted_keys) : Signing::ReleaseKeys()),
      log_(std::move(log)),
      parallelism_(parallelism),
      options_(options) {
    // The test must read the member: the parameter was moved from above and is null by now,
    // whatever the caller passed.
    if (!source_) {
        throw InvalidArgumentError("an installer needs a release source");
    }
}

std::string Installer::StateFolder(std::string_view folder) {
    return FileSystem::Join(folder, ".aw");
}

std::string Installer::InstalledPath(std::string_view folder) {
    return StateEntry(folder, "installed.json");
}

std::string Installer::JournalPath(std::string_view folder) {
    return StateEntry(folder, "journal.json");
}

std::string Installer::SkipPath(std::string_view folder) {
    return StateEntry(folder, "skip.json");
}

std::string Installer::StagingRoot(std::string_view folder) {
    return StateEntry(folder, "staging");
}

std::string Installer::BackupRoot(std::string_view folder) {
    return StateEntry(folder, "backup");
}

void Installer::Log(std::string_view line) const {
    // An empty sink drops the line, so the other methods can log without testing for one.
    if (log_) {
        log_(line);
    }
}

}  // namespace aw
