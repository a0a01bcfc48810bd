#include "updates/trust/TarEntryName.h"

#include <archive_entry.h>

namespace aw::TarEntryName {

// The C runtime has no UTF-8 locale, and libarchive keeps a name as wide
// text decoded byte for byte: its UTF-8 form would decode the stored bytes
// once more ("é" came out as "Ã©"). The narrow form encodes them back byte
// for byte, as stored. (libarchive also turns '\' into '/' here.)
std::string Of(archive_entry* entry) {
    if (const char* name = archive_entry_pathname(entry)) {
        return name;
    }
    if (const char* name = archive_entry_pathname_utf8(entry)) {
        return name;
    }
    return {};
}

}  // namespace aw::TarEntryName
