#pragma once

#include <QString>
#include <QWidget>

namespace aw {

// One line of text that never asks for more width than it gets: text that
// does not fit is cut with "…", at the end, or in the middle after its first
// few characters (a file name keeps its start and its end). Its colour is the
// palette's window text, which the style sheet sets.
class ElidedLabel final : public QWidget {
    Q_OBJECT

public:
    // Where text that does not fit is cut.
    enum class Cut { End, Middle };

    // With Cut::Middle, the first `keep` characters always remain.
    explicit ElidedLabel(Cut cut, int keep = 0, QWidget* parent = nullptr);

    const QString& text() const noexcept { return text_; }
    void setText(const QString& text);

    // The text as it is drawn at the current width.
    QString shownText() const;

    // `text` cut to fit `width` pixels of `metrics`: the first `keep`
    // characters, "…", then as much of the end as fits.
    static QString KeepStart(const QString& text, const QFontMetrics& metrics, int width, int keep);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Cut cut_;
    int keep_;
    QString text_;
};

}  // namespace aw
