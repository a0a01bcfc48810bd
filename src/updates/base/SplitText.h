#pragma once

#include <string_view>
#include <vector>

namespace aw {

// The parts of `text` between any of the characters of `separators`, in
// order; empty parts are left out, so that runs of separators count as one.
// The parts view `text`.
std::vector<std::string_view> SplitText(std::string_view text, std::string_view separators);

}  // namespace aw
