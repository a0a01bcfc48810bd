#pragma once

#include <span>
#include <string_view>

// The files packaged inside the program, as the build wrote them into a
// generated source (cmake/EmbedResources.cmake). Read through Resources.h.
namespace aw::ResourceTable {

// One packaged file: its name and its bytes, which live as long as the process.
struct Entry {
    std::string_view Name;
    std::span<const unsigned char> Bytes;
};

// Every packaged file, in the order the build listed them. Never throws.
std::span<const Entry> Entries() noexcept;

}  // namespace aw::ResourceTable
