/*
 * Looks a packaged file up by a linear search of the table; of two equal names the first wins.
 */
#include "app/Resources.h"

#include "app/ResourceTable.h"

namespace aw::Resources {

std::optional<std::span<const std::byte>> Find(std::string_view name) noexcept {
    for (const ResourceTable::Entry& entry : ResourceTable::Entries()) {
        if (entry.Name == name) {
            return std::as_bytes(entry.Bytes);
        }
    }
    return std::nullopt;
}

}  // namespace aw::Resources
