#pragma once

#include <cstdint>
#include <string>

// Marks that a file system keeps on an entry and that stop every process,
// an administrator's among them, from moving or deleting it, whatever the
// access rights say. The access check of the system does not tell about all
// of them, so a change that must not stop half-way asks for them first.
namespace aw::FileMarks {

enum class Mark : std::uint8_t {
    None,
    Immutable,   // no rename, no deletion, no change of content or mode
    AppendOnly,  // no rename, no deletion, no change of mode; a folder
                 // takes new entries but gives none up
};

// The mark of the regular file or folder at `path` itself (a link there is
// not followed and has none). None when there is nothing, when the entry is
// of another kind, or when the mark cannot be read (the file system keeps
// none, or this process may not open the entry: the change then meets what
// stops it). Windows keeps no such marks: a read-only file may still be
// renamed, and what an access list refuses, the access check finds. Throws
// nothing.
Mark MarkOf(const std::string& path) noexcept;

}  // namespace aw::FileMarks
