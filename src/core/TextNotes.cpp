/*
 * Turns release notes into panel text line by line: carriage returns go first, PlainLine then
 * reduces each line, and the lines that stay are joined, trimmed and shortened. Blank lines are
 * judged after the marks are gone, so a line holding only "**" counts as blank.
 */
#include <algorithm>

#include "core/Text.h"
#include "updates/base/Unicode.h"

namespace aw::Text {

namespace {

constexpr std::size_t kMaxUnits = 4000;
constexpr std::string_view kBullet = "\xE2\x80\xA2 ";  // "• "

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
    const std::string right_trimmed = TrimEnd(line);
    const std::string trimmed = Trim(right_trimmed);
    std::string plain;
    // For a line of only "###" find_first_not_of gives npos; min turns that into the size, so
    // substr yields an empty text instead of throwing.
    if (trimmed.starts_with('#')) {
        // A heading keeps only its words.
        plain = Trim(std::string_view(trimmed).substr(
            std::min(trimmed.find_first_not_of('#'), trimmed.size())));
    } else if (trimmed.starts_with("- ") || trimmed.starts_with("* ")) {
        plain = std::string(kBullet) + trimmed.substr(2);
    } else {
        // Ordinary lines keep their indentation, hence the copy trimmed only at its end.
        plain = right_trimmed;
    }
    RemoveAll(plain, "**");
    RemoveAll(plain, "`");
    return plain;
}

}  // namespace

std::string Notes(std::string_view markdown) {
    std::string text(markdown);
    RemoveAll(text, "\r");
    std::string joined;
    bool kept_any = false;
    bool last_kept_empty = false;
    // `<=` lets the piece after the last newline be read even when empty. "a\nb" gives [0,1) and
    // [2,3); `from` is then 4, past the size of 3.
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
    return Shorten(Trim(joined), kMaxUnits);
}

}  // namespace aw::Text
