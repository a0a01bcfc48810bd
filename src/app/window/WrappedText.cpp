/*
 * Measures and draws a label's text through QTextLayout in place of QLabel's own layout. Each
 * operation builds a PathBreaks from the current text, lays out its Laid() string with LayOut(),
 * and converts positions between that string and the original with ToOriginal() and ToLaid().
 * Hints, painting and ShownLines() share LayOut(), so they agree on where lines break at a given
 * width. Only the last measured height is kept between calls.
 */
#include "app/window/WrappedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "app/window/PathBreaks.h"
#include "app/window/StyleClass.h"

namespace aw {

namespace {

// A text asks for lines of at most this many average characters; it wraps
// to any width it is given.
constexpr int kHintCharacters = 80;
// Wide enough for any line that is not wrapped.
constexpr qreal kUnbounded = 1e7;

}  // namespace

WrappedText::WrappedText(const QStringList& classes, int line_height) : line_height_(line_height) {
    // Plain text always: an error message that looks like markup is shown
    // as it reads.
    setTextFormat(Qt::PlainText);
    // QLabel keeps its height-for-width policy only while it wraps.
    setWordWrap(true);
    // A click gives it the focus that Ctrl+C needs; Tab passes it by.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    StyleClass::Add(*this, classes);
}

// The larger value wins, so a line height of 0 means the font's own spacing and a large font never
// makes lines overlap.
qreal WrappedText::Pitch() const {
    return std::max<qreal>(line_height_, QFontMetricsF(font(), this).lineSpacing());
}

qreal WrappedText::LayOut(QTextLayout& layout, qreal width) const {
    // Returning before beginLayout() leaves the layout with no lines, which callers see as a line
    // count of 0.
    if (text().isEmpty()) {
        return 0;
    }
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    const qreal pitch = Pitch();
    qreal top = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // On whole pixels, so that every line is drawn as crisply.
        line.setPosition(QPointF(0, std::round(top + (pitch - line.height()) / 2)));
        top += pitch;
    }
    layout.endLayout();
    return top;
}

int WrappedText::heightForWidth(int width) const {
    // The initial width of -1 matches no real width, so the first request always measures.
    if (measured_.Width != width || measured_.Text != text() || measured_.Font != font()) {
        const QMargins margins = contentsMargins();
        QTextLayout layout(PathBreaks(text()).Laid(), font(), this);
        const qreal lines = LayOut(layout, width - margins.left() - margins.right());
        measured_ = {text(), font(), width,
                     static_cast<int>(std::ceil(lines)) + margins.top() + margins.bottom()};
    }
    return measured_.Height;
}

QSize WrappedText::sizeHint() const {
    QTextLayout layout(PathBreaks(text()).Laid(), font(), this);
    // At this width lines end only at the text's own line ends, which gives the natural length of
    // the longest one.
    LayOut(layout, kUnbounded);
    qreal longest = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        longest = std::max(longest, layout.lineAt(i).naturalTextWidth());
    }
    const QMargins margins = contentsMargins();
    // With an average character of 6 pixels the cap is 480: a 300-pixel text asks for 300, while a
    // 900-pixel one asks for 480 and a height that fits its wrapped lines.
    const int width = static_cast<int>(std::ceil(std::min<qreal>(
                          longest, kHintCharacters * fontMetrics().averageCharWidth()))) +
                      margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize WrappedText::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    // sizeHint() has just measured this same width, so the height comes from measured_ without
    // another layout.
    return {margins.left() + margins.right(), heightForWidth(sizeHint().width())};
}

QStringList WrappedText::ShownLines() const {
    const PathBreaks breaks(text());
    QTextLayout layout(breaks.Laid(), font(), this);
    LayOut(layout, contentsRect().width());
    QStringList lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // Both ends of the line are mapped back before cutting, so anything present only in the
        // laid string stays out of the result.
        const qsizetype start = breaks.ToOriginal(line.textStart());
        QString shown =
            text().mid(start, breaks.ToOriginal(line.textStart() + line.textLength()) - start);
        if (shown.endsWith(QLatin1Char('\n'))) {
            shown.chop(1);
        }
        lines.append(shown);
    }
    return lines;
}

void WrappedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const PathBreaks breaks(text());
    QTextLayout layout(breaks.Laid(), font(), this);
    LayOut(layout, contentsRect().width());
    QList<QTextLayout::FormatRange> selection;
    // SelectedText() is empty once the text has changed, which keeps stale positions from being
    // mapped into a new text. A backward drag puts the cursor before the anchor, hence the min and
    // max.
    if (!SelectedText().isEmpty()) {
        const qsizetype start = breaks.ToLaid(std::min(anchor_, cursor_));
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(start);
        range.length = static_cast<int>(breaks.ToLaid(std::max(anchor_, cursor_)) - start);
        range.format.setBackground(palette().highlight());
        range.format.setForeground(palette().highlightedText());
        selection.append(range);
    }
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, contentsRect().topLeft(), selection);
}

}  // namespace aw
