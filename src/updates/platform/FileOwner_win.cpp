#include "updates/platform/FileOwner.h"

namespace aw::FileOwner {

// Windows gives a folder's files to whoever may write there, and an
// administrator's run leaves nothing the player may not change; the refusal
// there comes from access lists, which no user name explains.
std::optional<std::string> OtherThanMe(const std::string&) {
    return std::nullopt;
}

std::string Me() {
    return {};
}

}  // namespace aw::FileOwner
