#include "app/window/BackgroundPicture.h"

#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <utility>

namespace aw {

BackgroundPicture::BackgroundPicture(QString file, QWidget* parent)
    : QWidget(parent), file_(std::move(file)) {
    full_size_ = QImageReader(file_).size();
    // Every pixel is painted: Qt need not clear the area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRectF BackgroundPicture::CoverSource(QSizeF picture, QSizeF area) {
    if (picture.isEmpty() || area.isEmpty()) {
        return {};
    }
    const qreal scale = std::max(area.width() / picture.width(), area.height() / picture.height());
    const QSizeF shown(area.width() / scale, area.height() / scale);
    return {QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2),
            shown};
}

void BackgroundPicture::Decode(QSize needed) {
    if (full_size_.isEmpty() || (!decoded_.isNull() && decoded_.width() >= needed.width() &&
                                 decoded_.height() >= needed.height())) {
        return;
    }
    // Halving steps are what JPEG decodes fastest.
    QSize size = full_size_;
    while (size.width() / 2 >= needed.width() && size.height() / 2 >= needed.height()) {
        size /= 2;
    }
    if (!decoded_.isNull() && decoded_.size() == size) {
        return;
    }
    QImageReader reader(file_);
    reader.setScaledSize(size);
    decoded_ = reader.read();
}

const QPixmap& BackgroundPicture::Scaled() {
    const qreal ratio = devicePixelRatioF();
    const QSize device(static_cast<int>(std::ceil(width() * ratio)),
                       static_cast<int>(std::ceil(height() * ratio)));
    if (scaled_.size() == device || device.isEmpty()) {
        return scaled_;
    }
    const QRectF cover = CoverSource(full_size_, device);
    Decode(
        QSize(static_cast<int>(std::ceil(full_size_.width() * device.width() / cover.width())),
              static_cast<int>(std::ceil(full_size_.height() * device.height() / cover.height()))));
    scaled_ = QPixmap(device);
    QPainter painter(&scaled_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), device), decoded_,
                      CoverSource(decoded_.size(), device));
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
    painter.drawPixmap(event->rect(), picture,
                       QRectF(QPointF(event->rect().topLeft()) * picture.devicePixelRatio(),
                              QSizeF(event->rect().size()) * picture.devicePixelRatio()));
}

void BackgroundPicture::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

}  // namespace aw
