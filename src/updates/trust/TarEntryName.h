#pragma once

#include <string>

struct archive_entry;

namespace aw::TarEntryName {

// The name of a tar entry as the archive stores it: UTF-8 as it is, and
// bytes that are no UTF-8 unchanged, for the caller's rules to judge.
std::string Of(archive_entry* entry);

}  // namespace aw::TarEntryName
