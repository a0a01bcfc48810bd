#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <QStringList>

class QTextLayout;

namespace aw {

class PathBreaks;

// Plain text that wraps its lines at word boundaries, after the separators
// of a path, and inside a word where the word alone is wider than a line: an
// address, a 64-character hash or a long path breaks where it must instead
// of running past the edge (a label's own wrapping breaks only between
// words). The text itself stays as given: text(), and so what a copy or a
// screen reader gets, is the original; only the drawn lines break. Lines
// start at the top left and lie `line_height` pixels apart, or the font's
// own spacing where that is more, each with its share of the extra space
// above and below it. An empty text takes no height. Colour and font are the
// label's, which the style sheet sets.
//
// The player selects the text with the mouse, or all of it with Ctrl+A or
// the context menu, and copies it with Ctrl+C or the context menu: an error
// that names a long path can be pasted whole into a search or a report.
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

    // The part of the text that is selected, as the original text has it.
    QString SelectedText() const;
    void SelectAll();
    // Puts the selected text on the clipboard (nothing when none is).
    void Copy() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Lays `breaks`' text out in lines of `width` pixels from the top of
    // `layout`; returns the height of the lines.
    qreal LayOut(QTextLayout& layout, qreal width) const;
    // The distance between two lines' tops.
    qreal Pitch() const;
    // The position in the original text nearest to the point `at`.
    qsizetype PositionAt(QPointF at) const;
    void Select(qsizetype anchor, qsizetype cursor);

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
    // The selection, as positions in the original text: where it started
    // and where it ends now. Equal when nothing is selected.
    qsizetype anchor_ = 0;
    qsizetype cursor_ = 0;
    // The text that the selection was made in: a new text drops it.
    QString selected_in_;
};

}  // namespace aw
