#include "app/window/StoneStyle.h"

#include <QStyleFactory>
#include <QStyleOption>

#include "app/window/CaretLineEdit.h"

namespace aw {

StoneStyle::StoneStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int StoneStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                            const QWidget* widget) const {
    // A line edit asks for its caret's width while it paints, with only an
    // option that names it.
    const QObject* asking = widget != nullptr   ? widget
                            : option != nullptr ? option->styleObject
                                                : nullptr;
    if (metric == PM_TextCursorWidth && qobject_cast<const CaretLineEdit*>(asking) != nullptr) {
        return 0;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

}  // namespace aw
