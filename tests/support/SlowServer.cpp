/*
 * Slows the download of a server tree by giving each file found under three of its folders a fault
 * with the same chunk size and interval. The files are listed once, so those added to the tree
 * later keep their speed.
 */
#include "support/SlowServer.h"

#include <vector>

#include "updates/platform/FileSystem.h"

namespace aw::test {

namespace {

// Every file below `folder`, as '/'-separated paths that start with `under`.
void AddFiles(const std::string& folder, const std::string& under,
              std::vector<std::string>& files) {
    for (const std::string& name : FileSystem::ListFiles(folder)) {
        files.push_back(under + name);
    }
    for (const std::string& name : FileSystem::ListDirectories(folder)) {
        // The prefix grows with the depth: "objects/" and a folder "ab" give "objects/ab/".
        AddFiles(FileSystem::Join(folder, name), under + name + "/", files);
    }
}

}  // namespace

void SlowDown(FakeUpdateServer& server, const std::string& tree, std::size_t chunk,
              std::chrono::milliseconds interval) {
    std::vector<std::string> files;
    for (const char* folder : {"objects", "patches", "packs"}) {
        const std::string path = FileSystem::Join(tree, folder);
        // A tree need not have all three folders; one built without packs may lack "packs".
        if (FileSystem::DirectoryExists(path)) {
            AddFiles(path, std::string(folder) + "/", files);
        }
    }
    for (const std::string& file : files) {
        server.AddFault(file, {.ChunkInterval = interval, .ChunkBytes = chunk});
    }
}

}  // namespace aw::test
