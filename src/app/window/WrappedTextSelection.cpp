// Selecting and copying a wrapped text.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTextLayout>

#include <algorithm>

#include "app/window/PathBreaks.h"
#include "app/window/WrappedText.h"

namespace aw {

// A text change needs no notification: the selection counts as empty as soon as the label's text
// differs from the one it was made in. Anchor and cursor may be in either order.
QString WrappedText::SelectedText() const {
    if (selected_in_ != text()) {
        return {};
    }
    return text().mid(std::min(anchor_, cursor_), std::abs(cursor_ - anchor_));
}

void WrappedText::Select(qsizetype anchor, qsizetype cursor) {
    // Recording the text is what makes the two positions valid; clamping keeps them within it, the
    // end position included.
    selected_in_ = text();
    anchor_ = std::clamp<qsizetype>(anchor, 0, text().size());
    cursor_ = std::clamp<qsizetype>(cursor, 0, text().size());
    update();
}

void WrappedText::SelectAll() {
    Select(0, text().size());
}

void WrappedText::Copy() const {
    if (const QString selected = SelectedText(); !selected.isEmpty()) {
        QApplication::clipboard()->setText(selected);
    }
}

// Repeats the layout that paintEvent() draws, at the same width, so a point maps to the character
// seen under it. Points outside the text go to the nearest line.
qsizetype WrappedText::PositionAt(QPointF at) const {
    const PathBreaks breaks(text());
    QTextLayout layout(breaks.Laid(), font(), this);
    LayOut(layout, contentsRect().width());
    if (layout.lineCount() == 0) {
        return 0;
    }
    const QPointF inside = at - contentsRect().topLeft();
    // Each line owns the band of one pitch that it is centred in.
    const int index =
        std::clamp(static_cast<int>(std::floor(inside.y() / Pitch())), 0, layout.lineCount() - 1);
    const QTextLine line = layout.lineAt(index);
    if (inside.x() < line.naturalTextWidth()) {
        return breaks.ToOriginal(line.xToCursor(inside.x()));
    }
    // Right of a line's text: all of the line, its closing space too, but
    // not its line end.
    int end = line.textStart() + line.textLength();
    // Stepping back over the separator keeps the position on the clicked line rather than at the
    // start of the next.
    if (end > line.textStart() && breaks.Laid().at(end - 1) == QChar::LineSeparator) {
        --end;
    }
    return breaks.ToOriginal(end);
}

void WrappedText::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    const qsizetype at = PositionAt(event->position());
    // Shift keeps the old anchor only if it belongs to the present text. A plain click sets both
    // ends to one position, which clears the selection but records the text that mouseMoveEvent()
    // requires.
    const bool extend = (event->modifiers() & Qt::ShiftModifier) && selected_in_ == text();
    Select(extend ? anchor_ : at, at);
    event->accept();
}

void WrappedText::mouseMoveEvent(QMouseEvent* event) {
    // If the text changes during a drag, the anchor no longer means anything, so the drag stops
    // selecting until the next press.
    if (!(event->buttons() & Qt::LeftButton) || selected_in_ != text()) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    // The anchor stays where the press put it; only the cursor end follows the mouse, in either
    // direction.
    Select(anchor_, PositionAt(event->position()));
    event->accept();
}

void WrappedText::mouseReleaseEvent(QMouseEvent* event) {
    QClipboard* clipboard = QApplication::clipboard();
    // X11's primary selection: what is selected pastes with the middle
    // button, as in every other program there.
    if (event->button() == Qt::LeftButton && clipboard->supportsSelection() &&
        !SelectedText().isEmpty()) {
        clipboard->setText(SelectedText(), QClipboard::Selection);
    }
    QLabel::mouseReleaseEvent(event);
}

void WrappedText::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        Copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
    } else {
        QLabel::keyPressEvent(event);
        // Returns before accept(), leaving the base class to decide whether the key travels on to
        // the parent.
        return;
    }
    event->accept();
}

void WrappedText::contextMenuEvent(QContextMenuEvent* event) {
    if (text().isEmpty()) {
        event->ignore();
        return;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("textMenu"));
    // popup() returns at once, so the menu must outlive this function; it deletes itself when
    // closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(QStringLiteral("Copy"), this, &WrappedText::Copy);
    copy->setObjectName(QStringLiteral("copy"));
    // Decided once, as the menu opens; Copy() checks the selection again when it runs.
    copy->setEnabled(!SelectedText().isEmpty());
    menu->addAction(QStringLiteral("Select all"), this, &WrappedText::SelectAll)
        ->setObjectName(QStringLiteral("selectAll"));
    menu->popup(event->globalPos());
    event->accept();
}

}  // namespace aw
