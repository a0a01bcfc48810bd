#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>

#include <future>

namespace aw {

// A picture that covers the whole widget: scaled uniformly until it fills
// both directions, centred, the overflow cropped, never distorted. The file
// is decoded at the smallest of its halved sizes that still covers the
// widget, so that a large picture stays cheap in a small window and sharp in
// a large one.
class BackgroundPicture final : public QWidget {
    Q_OBJECT

public:
    // `file` is a picture file or resource path. The picture is decoded at
    // once, on a thread of its own, for an area of `expected` device pixels
    // (the size the widget will first be shown at, or a larger one), so that
    // the first paint finds it ready.
    BackgroundPicture(QString file, QSize expected, QWidget* parent = nullptr);

    // The part of a picture of `picture` size that covers `area`: centred,
    // with the aspect ratio of `area`.
    static QRectF CoverSource(QSizeF picture, QSizeF area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The picture scaled to the widget's size in device pixels.
    const QPixmap& Scaled();
    // The smallest halving of the picture's size that covers `needed`.
    QSize HalvingFor(QSize needed) const;
    // Decodes the file again when the picture held is too small for `needed`.
    void Decode(QSize needed);

    QString file_;
    QSize full_size_;
    // The decode begun by the constructor, until the first paint takes it.
    std::future<QImage> ahead_;
    QImage decoded_;
    QPixmap scaled_;
};

}  // namespace aw
