#pragma once

#include <QColor>
#include <QLineEdit>
#include <QTimer>

namespace aw {

// A text box whose blinking caret has a colour of its own. Qt draws the caret
// in the text's colour and a style sheet cannot change it, so the Stone style
// gives this box no caret of Qt's (StoneStyle) and the box draws its own over
// the text, blinking at the platform's rate.
class CaretLineEdit final : public QLineEdit {
    Q_OBJECT

public:
    CaretLineEdit(QColor caret, QWidget* parent = nullptr);

    // Whether the caret is drawn right now (focused, in the blink's on phase).
    bool CaretShown() const noexcept { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Shows the caret and starts its blink anew, as after every key.
    void Restart();

    QColor caret_;
    QTimer blink_;
    bool shown_ = false;
};

}  // namespace aw
