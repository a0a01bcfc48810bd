#pragma once

#include <QProxyStyle>

namespace aw {

// Qt's Fusion style with the one change a style sheet cannot make: a
// CaretLineEdit gets no caret of Qt's (it draws its own in gold).
class StoneStyle final : public QProxyStyle {
    Q_OBJECT

public:
    StoneStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

}  // namespace aw
