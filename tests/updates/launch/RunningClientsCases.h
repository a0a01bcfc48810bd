#pragma once

#include <string>
#include <utility>

namespace aw::test {

// Two clients run, one from "client/Bin" and one from the sibling folder
// "client-old"; which of them a folder (relative to the same base) lists.
enum class Listed { InBin, InSibling, Neither };

inline const std::pair<std::string, Listed> kPrefixCases[] = {
    {"client", Listed::InBin},
    {"client/", Listed::InBin},
    {"client//", Listed::InBin},
    {"client/./Bin/..", Listed::InBin},
    {"CLIENT", Listed::InBin},
    {"client/BIN", Listed::InBin},
    {"client-old", Listed::InSibling},
    {"clien", Listed::Neither},
    {"client/Bin/ashfenwarden", Listed::Neither},
    {"elsewhere", Listed::Neither},
};

}  // namespace aw::test
