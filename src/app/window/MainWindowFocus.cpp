// Where Tab takes the keyboard's focus in the window.
#include <QPushButton>
#include <QScrollArea>

#include "app/window/MainWindow.h"

namespace aw {

// Tab walks a ring rebuilt at each key press from what is visible, enabled and focusable just
// then, so answers replaced by ShowAnswers and a switch of panels need no upkeep here. Answers
// come first, then the named controls.
QList<QWidget*> MainWindow::TabStops() const {
    QList<QWidget*> order;
    for (QPushButton* answer : answers_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        order.append(answer);
    }
    for (const char* name : {"mainScroll", "notesScroll", "folder", "Browse", "Save", "Cancel",
                             "Repair", "Settings", "Play"}) {
        order.append(findChild<QWidget*>(QString::fromLatin1(name)));
    }
    QList<QWidget*> stops;
    for (QWidget* control : order) {
        // A scroll area with nothing to scroll has Qt::NoFocus from ScrollStop and drops out here.
        if (control->isVisible() && control->isEnabled() &&
            (control->focusPolicy() & Qt::TabFocus) != 0) {
            stops.append(control);
        }
    }
    return stops;
}

bool MainWindow::focusNextPrevChild(bool next) {
    const QList<QWidget*> stops = TabStops();
    if (stops.isEmpty()) {
        return false;
    }
    const qsizetype count = stops.size();
    const qsizetype at = stops.indexOf(focusWidget());
    // Focus outside the ring enters at the first stop, or backwards at the last. Adding count - 1
    // steps back without a negative remainder: of 4 stops, 0 goes to (0 + 3) % 4 = 3.
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    QWidget* target = stops[to];
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // An answer below the card's fold scrolls into sight.
    if (main_scroll_->widget()->isAncestorOf(target)) {
        main_scroll_->ensureWidgetVisible(target);
    }
    return true;
}

}  // namespace aw
