#pragma once

#include <string>
#include <vector>

namespace aw {

// What a first start is about to create, so that a start that fails takes
// it away again and leaves the player's folders as they were. Only a path
// that did not exist when it was noted is ever removed, the last noted
// first, and a folder only when it is empty: nothing that was there before,
// or that another program put inside meanwhile, goes.
class SetupTrail {
public:
    // Notes the file or folder `path` when nothing is there yet.
    void Note(const std::string& path);

    // Notes the folder `path` and every missing folder above it.
    void NoteFolder(const std::string& path);

    // Removes every noted path that is there now, the last noted first;
    // what cannot be removed stays. May be called more than once. Throws
    // nothing.
    void Undo() noexcept;

private:
    std::vector<std::string> absent_;
};

}  // namespace aw
