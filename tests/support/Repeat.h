#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace aw::test {

// `piece` written `count` times in a row: long names, deep nesting, big inputs.
inline std::string Repeat(std::string_view piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

}  // namespace aw::test
