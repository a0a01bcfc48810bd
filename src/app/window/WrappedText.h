#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <QStringList>

class QTextLayout;

namespace aw {

// Plain text that wraps its lines at word boundaries, and inside a word where
// the word alone is wider than a line: an address, a 64-character hash or a
// long path breaks where it must instead of running past the edge (a label's
// own wrapping breaks only between words). The text itself stays as given:
// text(), and so what a copy or a screen reader gets, is the original; only
// the drawn lines break. Lines start at the top left and lie `line_height`
// pixels apart, or the font's own spacing where that is more, each with its
// share of the extra space above and below it. An empty text takes no
// height. Colour and font are the label's, which the style sheet sets.
class WrappedText final : public QLabel {
    Q_OBJECT

public:
    explicit WrappedText(const QStringList& classes = {}, int line_height = 0);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // No width of its own: the text wraps to whatever width it is given.
    QSize minimumSizeHint() const override;

    // The lines as they are drawn at the label's present width, without the
    // text's own line ends.
    QStringList ShownLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out in lines of `width` pixels from the top of
    // `layout`; returns the height of the lines.
    qreal LayOut(QTextLayout& layout, qreal width) const;

    struct Measure {
        QString Text;
        QFont Font;
        int Width = -1;
        int Height = 0;
    };

    int line_height_;
    // The last height asked for, with the text, font and width it was for:
    // layouts ask again and again.
    mutable Measure measured_;
};

}  // namespace aw
