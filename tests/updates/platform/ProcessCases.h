#pragma once

#include <string>
#include <vector>

namespace aw::test {

// Arguments that a start could split, join, quote, expand or re-encode on the
// way; each must reach the child exactly as given, on every platform.
inline const std::vector<std::string> kArgumentsThatNeedCare = {
    "plain",     "with space",   "with \"double\" quotes", "'single'", "",          "back\\",
    "a\\\"b",    "$HOME `id` *", "semi;colon|pipe>x",      "\t tab ",  "new\nline", "ünïcödé ✓",
    "--version",
};

}  // namespace aw::test
