/*
 * Trims and shortens UTF-8 text by decoding it character by character, so a cut falls only between
 * decoded characters. DecodeNext moves `at` forward, which is what advances both loops.
 */
#include <algorithm>

#include "core/Text.h"
#include "updates/base/Unicode.h"

namespace aw::Text {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…"

enum class Ends { Both, EndOnly };

std::string Trimmed(std::string_view text, Ends ends) {
    std::size_t first = text.size();
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        if (!Unicode::IsWhiteSpace(Unicode::DecodeNext(text, at))) {
            first = std::min(first, start);
            end = at;
        }
    }
    // After any kept character `end` is at least 1, so 0 means the text was empty or all white
    // space.
    if (end == 0) {
        return {};
    }
    return std::string(ends == Ends::Both ? text.substr(first, end - first) : text.substr(0, end));
}

}  // namespace

std::string Trim(std::string_view text) {
    return Trimmed(text, Ends::Both);
}

std::string TrimEnd(std::string_view text) {
    return Trimmed(text, Ends::EndOnly);
}

std::string Shorten(std::string_view text, std::size_t max_units) {
    std::size_t units = 0;
    std::size_t cut = 0;
    for (std::size_t at = 0; at < text.size();) {
        units += Unicode::DecodeNext(text, at) > 0xFFFF ? 2 : 1;
        // `cut` is the end of the last character that fit. With a limit of 3, "ab" and a two-unit
        // character count 1, 2, 4, so the cut falls after "ab".
        if (units > max_units) {
            return std::string(text.substr(0, cut)) + std::string(kEllipsis);
        }
        cut = at;
    }
    return std::string(text);
}

}  // namespace aw::Text
