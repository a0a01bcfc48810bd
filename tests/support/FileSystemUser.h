#pragma once

#include <sys/types.h>

// The file-system user of the calling thread, for tests that meet files as
// an ordinary user would while the process runs as root. Threads the thread
// starts meanwhile inherit it.
namespace aw::test::FileSystemUser {

// The user and group "nobody".
inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNoGroup = 65534;

// Makes "nobody" the thread's file-system user; changing it from root drops
// the right to pass over modes and owners. Throws std::runtime_error when
// the user cannot be changed.
void BecomeNobody();

// Gives the thread root back as its file-system user.
void BecomeRoot() noexcept;

}  // namespace aw::test::FileSystemUser
