#pragma once

// Whether a folder without write permission (chmod 0555) refuses this
// process's writes into it: not for the superuser, and not on Windows, whose
// read-only attribute means nothing to a folder's entries.
namespace aw::test::ReadOnlyFolders {

bool RefuseWrites() noexcept;

}  // namespace aw::test::ReadOnlyFolders
