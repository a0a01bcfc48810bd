#include "app/window/ScrollStop.h"

#include <QApplication>
#include <QScrollBar>

#include "app/window/StyleClass.h"

namespace aw {

ScrollStop::ScrollStop(const QString& name, QWidget* content) {
    setObjectName(name);
    StyleClass::Add(*this, {QStringLiteral("scroll")});
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // The scroll bar keeps the stock look: the veil's faint colours would
    // otherwise reach its palette and sink it into black.
    verticalScrollBar()->setPalette(QApplication::palette());
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &ScrollStop::UpdateStop);
    UpdateStop();
}

void ScrollStop::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    UpdateStop();
}

void ScrollStop::UpdateStop() {
    // Too low for a few lines of its content, the area shows what it can,
    // with no bar squeezed into it, and is no stop.
    const bool shows_lines = height() >= 2 * fontMetrics().lineSpacing();
    setVerticalScrollBarPolicy(shows_lines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setFocusPolicy(shows_lines && verticalScrollBar()->maximum() > 0 ? Qt::StrongFocus
                                                                     : Qt::NoFocus);
}

}  // namespace aw
