/*
 * Paints a picture file so that it covers the whole widget in its own proportions, with the
 * overhang cut off evenly. The constructor reads the picture's size and may start decoding on
 * another thread; the first paint that needs pixels collects that result through Scaled and
 * Decode. The scaled pixmap is kept until the widget's size in device pixels changes, so other
 * paints only copy from it.
 */
#include "app/window/BackgroundPicture.h"

#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <utility>

namespace aw {

namespace {

QImage Read(const QString& file, QSize size) {
    QImageReader reader(file);
    reader.setScaledSize(size);
    return reader.read();
}

}  // namespace

BackgroundPicture::BackgroundPicture(QString file, QSize expected, QWidget* parent)
    : QWidget(parent), file_(std::move(file)) {
    full_size_ = QImageReader(file_).size();
    // Every pixel is painted: Qt need not clear the area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (!full_size_.isEmpty() && !expected.isEmpty()) {
        // Read works on its own copies of the file name and size, so the other thread touches no
        // member of the widget.
        ahead_ = std::async(std::launch::async, Read, file_, HalvingFor(expected));
    }
}

QRectF BackgroundPicture::CoverSource(QSizeF picture, QSizeF area) {
    if (picture.isEmpty() || area.isEmpty()) {
        return {};
    }
    // The larger scale leaves no gap. A 2000x1000 picture on a 500x500 area gets max(0.25, 0.5) =
    // 0.5, so 1000x1000 of it shows, starting at x = 500.
    const qreal scale = std::max(area.width() / picture.width(), area.height() / picture.height());
    const QSizeF shown(area.width() / scale, area.height() / scale);
    return {QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2),
            shown};
}

QSize BackgroundPicture::HalvingFor(QSize needed) const {
    // Halving steps are what JPEG decodes fastest.
    QSize size = full_size_;
    // From 4000x2000 with 900x500 needed, this stops at 1000x500, as 500 would be too narrow. A
    // need beyond the full size gives the full size.
    while (size.width() / 2 >= needed.width() && size.height() / 2 >= needed.height()) {
        size /= 2;
    }
    return size;
}

void BackgroundPicture::Decode(QSize needed) {
    if (ahead_.valid()) {
        // Waits if the decode is still running. get() leaves the future invalid, so this happens
        // once.
        decoded_ = ahead_.get();
    }
    if (full_size_.isEmpty() || (!decoded_.isNull() && decoded_.width() >= needed.width() &&
                                 decoded_.height() >= needed.height())) {
        return;
    }
    const QSize size = HalvingFor(needed);
    // The file has no more pixels to offer than these, so reading it again would gain nothing.
    if (!decoded_.isNull() && decoded_.size() == size) {
        return;
    }
    decoded_ = Read(file_, size);
}

const QPixmap& BackgroundPicture::Scaled() {
    const qreal ratio = devicePixelRatioF();
    const QSize device(static_cast<int>(std::ceil(width() * ratio)),
                       static_cast<int>(std::ceil(height() * ratio)));
    if (scaled_.size() == device || device.isEmpty()) {
        return scaled_;
    }
    const QRectF cover = CoverSource(full_size_, device);
    // The need is for the whole picture at this scale, cut parts included: 2000x1000 covering
    // 500x500 needs 1000x500.
    Decode(
        QSize(static_cast<int>(std::ceil(full_size_.width() * device.width() / cover.width())),
              static_cast<int>(std::ceil(full_size_.height() * device.height() / cover.height()))));
    scaled_ = QPixmap(device);
    QPainter painter(&scaled_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), device), decoded_,
                      CoverSource(decoded_.size(), device));
    // Set after drawing, so that the coordinates above count device pixels.
    scaled_.setDevicePixelRatio(ratio);
    return scaled_;
}

void BackgroundPicture::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QPixmap& picture = Scaled();
    if (picture.isNull()) {
        painter.fillRect(event->rect(), palette().color(QPalette::Window));
        return;
    }
    // The target is in widget coordinates, the source in device pixels: at ratio 2, x = 10 reads
    // from 20.
    painter.drawPixmap(event->rect(), picture,
                       QRectF(QPointF(event->rect().topLeft()) * picture.devicePixelRatio(),
                              QSizeF(event->rect().size()) * picture.devicePixelRatio()));
}

void BackgroundPicture::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

}  // namespace aw
