/*
 * Cuts a text into views at separator characters in one pass, copying no bytes.
 */
#include "updates/base/SplitText.h"

namespace aw {

std::vector<std::string_view> SplitText(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The index runs one past the last byte so that the end closes the final part: "a,,b" split at
    // "," gives "a" and "b".
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
            if (i > start) {
                parts.push_back(text.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return parts;
}

}  // namespace aw
