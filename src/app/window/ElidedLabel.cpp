/*
 * Paints a single line of text, shortened to the widget's current width. The full text stays in
 * text_, and shownText works out the cut version at each paint, so a resize needs no stored state.
 * Cut::Middle goes through KeepStart, which searches for the longest ending that fits; Cut::End
 * leaves the cut to Qt.
 */
#include "app/window/ElidedLabel.h"

#include <QFontMetrics>
#include <QPainter>

namespace aw {

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// The number of UTF-16 units of the first `characters` characters of `text`,
// never splitting a surrogate pair.
qsizetype UnitsOf(const QString& text, int characters) {
    qsizetype at = 0;
    for (int i = 0; i < characters && at < text.size(); ++i) {
        at += text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
    }
    return at;
}

}  // namespace

ElidedLabel::ElidedLabel(Cut cut, int keep, QWidget* parent)
    : QWidget(parent), cut_(cut), keep_(keep) {
    // Ignored makes layouts disregard the hinted width, so a long text cannot widen the window;
    // the height stays at one line.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    updateGeometry();
    update();
}

QString ElidedLabel::KeepStart(const QString& text, const QFontMetrics& metrics, int width,
                               int keep) {
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    // The start is kept even when it is wider than `width` by itself; the result is then the start
    // and the ellipsis alone, and overflows.
    const QString start = text.left(UnitsOf(text, keep)) + kEllipsis;
    // Taking the ellipsis off the length of `start` gives the units kept from `text`, so `rest`
    // begins right after them.
    const QString rest = text.mid(start.size() - kEllipsis.size());
    // The longest end of the rest that fits beside the start.
    qsizetype low = 0;
    qsizetype high = rest.size();
    while (low < high) {
        // Rounded up so that the search ends: with low 0 and high 1, rounding down would give mid
        // 0, and low = mid would repeat forever.
        const qsizetype mid = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(start + rest.right(mid)) <= width) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    // The search counts UTF-16 units and may stop inside a surrogate pair. Dropping the orphaned
    // second half makes the ending one unit shorter.
    if (low > 0 && rest.at(rest.size() - low).isLowSurrogate()) {
        --low;
    }
    return start + rest.right(low);
}

QString ElidedLabel::shownText() const {
    const QFontMetrics metrics = fontMetrics();
    if (cut_ == Cut::Middle) {
        return KeepStart(text_, metrics, width(), keep_);
    }
    return metrics.elidedText(text_, Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    // A minimum width of zero lets the label shrink below its text, which is then cut.
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

}  // namespace aw
