/*
 * Draws a coloured one-pixel caret over a line edit and blinks it with a timer. The timer flips
 * shown_ and asks for a repaint, and paintEvent draws the caret only while shown_ is set, the box
 * has focus and nothing is selected. Gaining focus, a key press or a caret move goes through
 * Restart, which begins a new visible phase; losing focus stops the timer.
 */
#include "app/window/CaretLineEdit.h"

#include <QGuiApplication>
#include <QPainter>
#include <QStyleHints>

#include <utility>

namespace aw {

CaretLineEdit::CaretLineEdit(QColor caret, QWidget* parent)
    : QLineEdit(parent), caret_(std::move(caret)) {
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time covers a full cycle, on and off, so each phase gets half: 1000 ms gives 500
    // ms. Zero or less means no blinking, and Restart then leaves the timer stopped with the caret
    // steadily shown.
    blink_.setInterval(flash > 0 ? flash / 2 : 0);
    connect(&blink_, &QTimer::timeout, this, [this] {
        shown_ = !shown_;
        update();
    });
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] {
        // The position can also change without focus, as when the text is set from code; the blink
        // must not start then.
        if (hasFocus()) {
            Restart();
        }
    });
}

void CaretLineEdit::Restart() {
    shown_ = true;
    if (blink_.interval() > 0) {
        // Starting a running timer begins its interval again, so the caret stays visible for a
        // whole phase after each key.
        blink_.start();
    }
    update();
}

void CaretLineEdit::paintEvent(QPaintEvent* event) {
    // The base class paints first; otherwise its background and text would cover the caret.
    QLineEdit::paintEvent(event);
    if (!shown_ || !hasFocus() || hasSelectedText()) {
        return;
    }
    // cursorRect() is a box around the caret's place; the caret is its
    // middle column.
    const QRect around = cursorRect();
    QPainter painter(this);
    painter.fillRect(QRect(around.center().x(), around.top(), 1, around.height()), caret_);
}

void CaretLineEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    Restart();
}

void CaretLineEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    blink_.stop();
    shown_ = false;
    update();
}

void CaretLineEdit::keyPressEvent(QKeyEvent* event) {
    QLineEdit::keyPressEvent(event);
    Restart();
}

}  // namespace aw
