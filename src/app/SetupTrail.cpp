/*
 * Remembers which paths are missing before a setup creates them, and removes them again on
 * request. The notes must therefore be taken before the creating step, as a path that exists by
 * then is not recorded.
 */
#include "app/SetupTrail.h"

#include <exception>

#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

namespace aw {

void SetupTrail::Note(const std::string& path) {
    if (!FileSystem::EntryExists(path)) {
        absent_.push_back(path);
    }
}

void SetupTrail::NoteFolder(const std::string& path) {
    std::vector<std::string> missing;
    for (std::string folder = FileSystem::FullPath(path); !FileSystem::EntryExists(folder);) {
        missing.push_back(folder);
        const std::string parent = FileSystem::Parent(folder);
        if (parent.empty() || parent == folder) {
            break;
        }
        folder = parent;
    }
    // The walk above finds the deepest folder first. With only /a present, /a/b/c is stored as
    // /a/b, /a/b/c, so Undo, going backwards, removes c before b.
    absent_.insert(absent_.end(), missing.rbegin(), missing.rend());
}

void SetupTrail::Undo() noexcept {
    for (auto path = absent_.rbegin(); path != absent_.rend(); ++path) {
        try {
            if (FileSystem::DirectoryExists(*path)) {
                FileSystem::RemoveEmptyDirectory(*path);
            } else {
                FileSystem::TryRemoveFile(*path);
            }
        } catch (const std::exception&) {
            // Not empty, or refused: it stays, as whatever is inside it.
        }
    }
}

}  // namespace aw
