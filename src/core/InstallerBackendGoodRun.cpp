/*
 * Keeps a marker file, `.aw/good-run` under the client folder, holding the version last passed to
 * MarkGoodRun. Neither side lets a disk problem stop the caller: a write that the disk refuses is
 * only logged, and a marker that is absent or fails with IoError reads as none.
 */
#include "core/InstallerBackend.h"

#include "core/ErrorKinds.h"
#include "core/Text.h"
#include "updates/base/Bytes.h"
#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"
#include "updates/platform/FileSystem.h"

namespace aw {

void InstallerBackend::LogDiskRefusal(const std::string& what,
                                      const std::function<void()>& action) const {
    try {
        action();
    } catch (...) {
        if (!IsDiskRefusal(std::current_exception())) {
            throw;
        }
        log_(what + ": " + MessageOf(std::current_exception()));
    }
}

std::string InstallerBackend::GoodRunPath() const {
    return FileSystem::Join(FileSystem::Join(Client(), ".aw"), "good-run");
}

std::optional<std::string> InstallerBackend::LastGoodRun() const {
    const std::string marker = GoodRunPath();
    try {
        if (!FileSystem::FileExists(marker)) {
            return std::nullopt;
        }
        return Text::Trim(Unicode::Printable(AsText(FileSystem::ReadAllBytes(marker))));
    } catch (const IoError&) {
        return std::nullopt;
    }
}

void InstallerBackend::MarkGoodRun(std::string_view version) {
    const std::string marker = GoodRunPath();
    // The lambda can capture by reference because LogDiskRefusal runs it before returning.
    LogDiskRefusal("could not write " + marker,
                   [&] { FileSystem::ReplaceDurably(marker, AsBytes(version)); });
}

}  // namespace aw
