#pragma once

#include <optional>
#include <string>

namespace aw::test {

// Another file system mounted over a folder for the life of the object, as a
// player mounts a second disk inside the client folder: unmounted again when
// the object goes, whatever the test did meanwhile.
class MountedFolder {
public:
    enum class Kind {
        NewFileSystem,  // an empty tmpfs: another file system, another device
        Bind,           // `from` bind-mounted: the same file system and device
    };

    // Mounts at the existing folder or file `at`. For Bind, `from` is the
    // folder or file mounted there. When this system refuses (no superuser,
    // no mounts at all, Windows), nothing is mounted and Refused says why.
    MountedFolder(std::string at, Kind kind, const std::string& from = {});
    MountedFolder(const MountedFolder&) = delete;
    MountedFolder& operator=(const MountedFolder&) = delete;
    ~MountedFolder();

    // Why nothing is mounted, for a test to skip with; none once mounted.
    const std::optional<std::string>& Refused() const noexcept { return refused_; }

private:
    std::string at_;
    std::optional<std::string> refused_;
};

}  // namespace aw::test
