/*
 * Reports no mark for any path, without looking at the file.
 */
#include "updates/platform/FileMarks.h"

namespace aw::FileMarks {

Mark MarkOf(const std::string&) noexcept {
    return Mark::None;
}

}  // namespace aw::FileMarks
