#include <algorithm>

#include "core/Text.h"
#include "updates/base/Unicode.h"

namespace aw::Text {

namespace {

constexpr std::size_t kMaxUnits = 4000;
constexpr std::string_view kBullet = "\xE2\x80\xA2 ";   // "• "
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…"

enum class Ends { Both, EndOnly };

// `text` without white space at its end, and at its start unless EndOnly.
std::string_view Trim(std::string_view text, Ends ends = Ends::Both) {
    std::size_t first = text.size();
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        if (!Unicode::IsWhiteSpace(Unicode::DecodeNext(text, at))) {
            first = std::min(first, start);
            end = at;
        }
    }
    if (end == 0) {
        return {};
    }
    return ends == Ends::Both ? text.substr(first, end - first) : text.substr(0, end);
}

void RemoveAll(std::string& text, std::string_view mark) {
    std::string kept;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(mark, from)) != std::string::npos;
         from = at + mark.size()) {
        kept.append(text, from, at - from);
    }
    kept.append(text, from);
    text = std::move(kept);
}

// One line of the notes in its plain form.
std::string PlainLine(std::string_view line) {
    const std::string_view right_trimmed = Trim(line, Ends::EndOnly);
    const std::string_view trimmed = Trim(right_trimmed);
    std::string plain;
    if (trimmed.starts_with('#')) {
        // A heading keeps only its words.
        plain = Trim(trimmed.substr(std::min(trimmed.find_first_not_of('#'), trimmed.size())));
    } else if (trimmed.starts_with("- ") || trimmed.starts_with("* ")) {
        plain = std::string(kBullet) + std::string(trimmed.substr(2));
    } else {
        plain = right_trimmed;
    }
    RemoveAll(plain, "**");
    RemoveAll(plain, "`");
    return plain;
}

// `text` cut to kMaxUnits UTF-16 code units with "…" after it, or unchanged
// when it fits. A character that needs two units is never split in half.
std::string Shortened(std::string text) {
    std::size_t units = 0;
    std::size_t cut = 0;
    for (std::size_t at = 0; at < text.size();) {
        units += Unicode::DecodeNext(text, at) > 0xFFFF ? 2 : 1;
        if (units > kMaxUnits) {
            text.resize(cut);
            return text + std::string(kEllipsis);
        }
        cut = at;
    }
    return text;
}

}  // namespace

std::string Notes(std::string_view markdown) {
    std::string text(markdown);
    RemoveAll(text, "\r");
    std::string joined;
    bool kept_any = false;
    bool last_kept_empty = false;
    for (std::size_t from = 0; from <= text.size();) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string plain = PlainLine(std::string_view(text).substr(from, end - from));
        from = end + 1;
        // Leading blank lines vanish and runs of blank lines shrink to one.
        if (plain.empty() && (!kept_any || last_kept_empty)) {
            continue;
        }
        if (kept_any) {
            joined += '\n';
        }
        joined += plain;
        kept_any = true;
        last_kept_empty = plain.empty();
    }
    return Shortened(std::string(Trim(joined)));
}

}  // namespace aw::Text
