/*
 * Parses dotted numbers strictly, so that "1.20.3" with three parts gives 1, 20 and 3.
 */
#include "updates/base/VersionText.h"

namespace aw::VersionText {

std::optional<std::vector<std::int32_t>> Numbers(std::string_view text, std::size_t parts) {
    std::vector<std::int32_t> numbers;
    numbers.reserve(parts);
    for (;;) {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        // Nine digits reach at most 999999999, which fits std::int32_t, so the sum below cannot
        // overflow. The count test refuses an extra part before it is stored.
        if (part.empty() || part.size() > 9 || numbers.size() == parts) {
            return std::nullopt;
        }
        std::int32_t value = 0;
        for (char digit : part) {
            if (digit < '0' || digit > '9') {
                return std::nullopt;
            }
            value = value * 10 + (digit - '0');
        }
        numbers.push_back(value);
        if (dot == std::string_view::npos) {
            break;
        }
        // After a trailing dot the rest is empty, so "1." fails on the next round.
        text.remove_prefix(dot + 1);
    }
    if (numbers.size() != parts) {
        return std::nullopt;
    }
    return numbers;
}

}  // namespace aw::VersionText
