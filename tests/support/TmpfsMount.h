#pragma once

#include <optional>
#include <string>

namespace aw::test {

// A small file system in memory mounted on an existing empty folder while the
// object lives, as a player mounts a second disk inside the client folder.
// Needs the right to mount (root has it, unless a container forbids it);
// Windows mounts no such thing.
class TmpfsMount {
public:
    // Tries to mount one at `path`.
    explicit TmpfsMount(std::string path);
    // Unmounts it, whatever it holds.
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    // Why none is mounted, for a skip; none when it is.
    const std::optional<std::string>& Refused() const noexcept { return refused_; }

    // Unmounts it now; what was written to it is gone.
    void Unmount();

private:
    std::string path_;
    std::optional<std::string> refused_;
};

}  // namespace aw::test
