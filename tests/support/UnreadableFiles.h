#pragma once

#include <string>
#include <utility>
#include <vector>

namespace aw::test {

// Makes files unreadable to the calling thread, and to the threads it starts,
// while the object lives: each file loses its read bits, and when this
// process runs as root (whom modes do not stop) the thread's file-system user
// becomes "nobody" for as long. Everything else under `root` that its owner
// may read stays readable to that user: `root` itself is opened to all.
// Throws std::runtime_error when the thread's user cannot be changed.
// Windows refuses a read by another program's hold instead: there the object
// holds each file open and shares it with nobody.
class UnreadableFiles {
public:
    UnreadableFiles(const std::string& root, std::vector<std::string> paths);
    // Gives the files their modes and the thread its user back.
    ~UnreadableFiles();
    UnreadableFiles(const UnreadableFiles&) = delete;
    // True where the files are refused by their rights (POSIX), false where
    // another program's hold refuses them (Windows).
    static bool ByRights() noexcept;
    UnreadableFiles& operator=(const UnreadableFiles&) = delete;

private:
    std::vector<std::pair<std::string, unsigned>> modes_;  // path, mode before
    bool changed_user_ = false;
    std::vector<void*> held_;  // Windows: the handles that hold the files
};

}  // namespace aw::test
