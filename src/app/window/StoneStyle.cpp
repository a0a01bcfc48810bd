#include "app/window/StoneStyle.h"

#include <QStyleFactory>

#include "app/window/CaretLineEdit.h"

namespace aw {

StoneStyle::StoneStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int StoneStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                            const QWidget* widget) const {
    if (metric == PM_TextCursorWidth && qobject_cast<const CaretLineEdit*>(widget) != nullptr) {
        return 0;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

}  // namespace aw
