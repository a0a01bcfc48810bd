#include "updates/platform/ConfinedFolder.h"
#include "updates/platform/ConfinedSteps.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "updates/platform/FileSystem.h"
#include "updates/platform/UniqueHandle.h"
#include "updates/platform/WidePath.h"
#include "updates/platform/WindowsError.h"

namespace aw::ConfinedFolder::detail {

namespace {

// A folder held open on its own entry. Others may read and write it but not
// rename or delete it (no FILE_SHARE_DELETE) while the handle lives, so the
// way that was looked at is the way the change takes. The handle asks to list
// the folder: a handle for its attributes only takes part in no sharing check,
// and would let another program rename the folder all the same.
UniqueHandle Hold(const std::string& full, bool own_entry) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (own_entry ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    return UniqueHandle(
        ::CreateFileW(WidePath(full).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr));
}

BY_HANDLE_FILE_INFORMATION InformationOf(const UniqueHandle& handle, const std::string& full) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle.Get(), &information)) {
        WindowsError::ThrowLast(full);
    }
    return information;
}

// The folders from the root down, each held until the walk ends.
class Walk {
public:
    explicit Walk(const std::string& root) : root_(root), full_(root) {
        held_.push_back(Hold(root, false));
        if (!held_.back()) {
            WindowsError::ThrowLast(root);
        }
        volume_ = InformationOf(held_.back(), root).dwVolumeSerialNumber;
    }

    // Goes down into `name`, a folder below the current one; with `create`
    // a missing one is made first. Throws Blocked for a reparse point (a
    // link, a junction, a volume mount point) or another volume.
    void Down(const std::string& name, bool create) {
        path_ += path_.empty() ? name : "/" + name;
        full_ = FileSystem::ListedPath(full_, name);
        UniqueHandle folder = Hold(full_, true);
        if (!folder && create && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
            if (!::CreateDirectoryW(WidePath(full_).c_str(), nullptr) &&
                ::GetLastError() != ERROR_ALREADY_EXISTS) {
                WindowsError::ThrowLast(full_);
            }
            folder = Hold(full_, true);
        }
        if (!folder) {
            WindowsError::ThrowLast(full_);
        }
        const BY_HANDLE_FILE_INFORMATION information = InformationOf(folder, full_);
        if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            throw Blocked{{root_, path_, ObstacleKind::Link}};
        }
        if (information.dwVolumeSerialNumber != volume_) {
            throw Blocked{{root_, path_, ObstacleKind::MountPoint}};
        }
        if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            WindowsError::Throw(ERROR_DIRECTORY, full_);
        }
        held_.push_back(std::move(folder));
    }

    // The full path of the entry `name` of the current folder.
    std::string Full(const std::string& name) const { return FileSystem::ListedPath(full_, name); }

private:
    std::string root_;
    std::string full_;
    std::string path_;
    std::vector<UniqueHandle> held_;
    DWORD volume_ = 0;
};

}  // namespace

void Rename(const std::string& from_root, std::string_view from, const std::string& to_root,
            std::string_view to) {
    WalkBoth<Walk>(from_root, from, to_root, to,
                   [](const Walk& source, const std::string& from_name, const Walk& target,
                      const std::string& to_name) {
                       FileSystem::Move(source.Full(from_name), target.Full(to_name), false);
                   });
}

void MakeFolders(const std::string& root, std::string_view path) {
    Walk walk(root);
    DownMaking(walk, path);
}

// The tree removal deletes every reparse point inside as itself, never
// going through it, a volume mount point among them.
void RemoveAll(const std::string& root, std::string_view path) {
    Walk walk(root);
    FileSystem::RemoveTree(walk.Full(ToParentOf(walk, path)));
}

void RemoveFolder(const std::string& root, std::string_view path) {
    Walk walk(root);
    FileSystem::RemoveEmptyDirectory(walk.Full(ToParentOf(walk, path)));
}

void Symlink(const std::string& root, const std::string& target, std::string_view path) {
    Walk walk(root);
    FileSystem::CreateSymlink(target, walk.Full(ToParentOf(walk, path)));
}

}  // namespace aw::ConfinedFolder::detail
