/*
 * Answers questions about release paths: whether links stand above them, which folders and steps
 * they belong to, and whether an executable bit has to change. The functions keep no state and
 * change nothing on disk.
 */
#include "updates/install/JournalPaths.h"

#include "updates/install/Installer.h"
#include "updates/platform/FileSystem.h"

namespace aw::JournalPaths {

bool IsFolder(const std::string& full) {
    return FileSystem::DirectoryExists(full) && !FileSystem::ReadLink(full);
}

bool UnderFolders(const PathRules::Resolver& folder, std::string_view path) {
    // Tests the parents from the top down, not the entry itself: "a/b/c.txt" tests "a", then
    // "a/b". The first missing folder ends the walk, since nothing can stand below it.
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
         slash = path.find('/', slash + 1)) {
        const std::string full = folder.Resolve(path.substr(0, slash));
        if (!Installer::Present(full)) {
            return true;
        }
        if (!IsFolder(full)) {
            return false;
        }
    }
    return true;
}

std::unordered_set<std::string> FoldersOf(const FileMap& files) {
    std::unordered_set<std::string> folders;
    for (const auto& [path, entry] : files) {
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            // "a/b/c.txt" adds "a" and "a/b"; a file at the top adds nothing.
            folders.insert(path.substr(0, slash));
        }
    }
    return folders;
}

std::unordered_set<std::string> PathsOf(const std::vector<JournalStep>& steps,
                                        std::string_view op) {
    std::unordered_set<std::string> paths;
    for (const JournalStep& step : steps) {
        if (step.Op == op) {
            paths.insert(step.Path);
        }
    }
    return paths;
}

bool Marked(const std::string& path, const FileEntry& entry,
            const std::unordered_set<std::string>& installs) {
    // Seed may be unset, and `!= true` treats that like false: an ordinary file.
    return !entry.Link && (entry.Seed != true || installs.contains(path));
}

bool MarkDiffers(const std::string& full, bool executable) {
    // The link test comes before the bit is read, so a link never reports the bit of its target.
    return FileSystem::HasExecutableBits() && FileSystem::FileExists(full) &&
           !FileSystem::ReadLink(full) && FileSystem::IsExecutable(full) != executable;
}

}  // namespace aw::JournalPaths
