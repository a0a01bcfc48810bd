#include "updates/trust/TarEntryName.h"

#include <archive_entry.h>

namespace aw::TarEntryName {

// The reader runs under a UTF-8 locale (Utf8LocaleScope), so a name comes
// through unconverted.
std::string Of(archive_entry* entry) {
    if (const char* name = archive_entry_pathname_utf8(entry)) {
        return name;
    }
    // Bytes that are no UTF-8 come as stored.
    if (const char* name = archive_entry_pathname(entry)) {
        return name;
    }
    return {};
}

}  // namespace aw::TarEntryName
