#pragma once

#include <QString>

#include <vector>

namespace aw {

// The text that wrapped lines are laid out from: the original with a
// zero-width space after each run of path separators ('/' or '\') that ends
// a part of a path, so that a long path breaks after a folder's name before
// it breaks inside one ("Z:\Games\" | "Ashfen", never "Z:" | "\Games" or
// "Ash" | "fen"), and with its line ends as line separators. Only the drawn
// lines change: positions map both ways, so what is selected and copied is
// the original text.
class PathBreaks {
public:
    explicit PathBreaks(const QString& text);

    // The text to lay out.
    const QString& Laid() const noexcept { return laid_; }

    // The position in Laid() of the position `original` of the original text
    // (after any break hint placed there).
    qsizetype ToLaid(qsizetype original) const;
    // The position in the original text of the position `laid` of Laid().
    qsizetype ToOriginal(qsizetype laid) const;

private:
    QString laid_;
    // The original positions before which a hint stands, in order.
    std::vector<qsizetype> hints_;
};

}  // namespace aw
