#include <algorithm>

#include "core/Text.h"

namespace aw::Text {

namespace {

constexpr std::size_t kMaxUnits = 4000;
constexpr std::string_view kBullet = "\xE2\x80\xA2 ";   // "• "
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // "…"

struct CodePoint {
    char32_t value;     // U+FFFD for a byte that starts no valid sequence
    std::size_t bytes;  // 1 to 4
};

// The code point at `at`. A malformed sequence yields U+FFFD for its first byte
// only, so that every byte is accounted for and nothing is cut mid-sequence.
CodePoint DecodeAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) {
        return {U'\uFFFD', 1};
    }
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return {U'\uFFFD', 1};
        }
        value = value << 6 | (next & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {U'\uFFFD', 1};
    }
    return {value, length};
}

// The characters that Unicode calls white space.
bool IsWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

enum class Ends { Both, EndOnly };

// `text` without white space at its end, and at its start unless EndOnly.
std::string_view Trim(std::string_view text, Ends ends = Ends::Both) {
    std::size_t first = text.size();
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const CodePoint c = DecodeAt(text, at);
        if (!IsWhiteSpace(c.value)) {
            first = std::min(first, at);
            end = at + c.bytes;
        }
        at += c.bytes;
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
        const CodePoint c = DecodeAt(text, at);
        units += c.value > 0xFFFF ? 2 : 1;
        at += c.bytes;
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
