/*
 * An application-wide event filter that keeps a widget's look in step with its state, in two
 * stages. Focus events only write the "focusVisible" property; that write sends a
 * DynamicPropertyChange event back through the same filter, and this second pass re-polishes the
 * widget so the sheet matches it afresh. Changes to the class list take the same path. The opacity
 * and pointer of a bevel button are set directly, when it is enabled or disabled and when its
 * classes change.
 */
#include "app/window/StoneBehaviour.h"

#include <QDynamicPropertyChangeEvent>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>

#include "app/window/Stone.h"
#include "app/window/StyleClass.h"

namespace aw {

namespace {

bool FromKeyboard(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

// A widget that has not been polished yet meets the sheet's selectors with
// its present properties when it is first shown.
void Repolish(QWidget& widget) {
    if (!widget.testAttribute(Qt::WA_WState_Polished)) {
        return;
    }
    // Both calls are needed: unpolish drops what the old property values gave the widget, and
    // polish matches the selectors again.
    widget.style()->unpolish(&widget);
    widget.style()->polish(&widget);
    widget.update();
}

}  // namespace

bool StoneBehaviour::ShowsKeyboardFocus(const QObject& widget) {
    return (qobject_cast<const QPushButton*>(&widget) && HasClass(&widget, QStringLiteral("wb"))) ||
           (qobject_cast<const QScrollArea*>(&widget) &&
            HasClass(&widget, QStringLiteral("scroll")));
}

bool StoneBehaviour::HasClass(const QObject* widget, const QString& name) {
    return widget->property(StyleClass::kProperty).toStringList().contains(name);
}

void StoneBehaviour::ShowEnabledState(QPushButton& button) {
    const bool enabled = button.isEnabled();
    button.setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Setting a null effect deletes the installed one, so an enabled button paints directly again.
    // A button that is disabled and already has an effect keeps it, so repeated calls do not pile
    // up new ones.
    if (enabled) {
        button.setGraphicsEffect(nullptr);
    } else if (button.graphicsEffect() == nullptr) {
        auto* effect = new QGraphicsOpacityEffect(&button);
        effect->setOpacity(Stone::kDisabledOpacity);
        button.setGraphicsEffect(effect);
    }
}

bool StoneBehaviour::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DynamicPropertyChange: {
            const QByteArray name =
                static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
            if (name == StyleClass::kProperty || name == StyleClass::kFocusVisible) {
                if (auto* widget = qobject_cast<QWidget*>(watched)) {
                    Repolish(*widget);
                }
            }
            // A button may be disabled before it gets the class "wb"; its EnabledChange was then
            // passed over, so the state is applied here.
            if (name == StyleClass::kProperty) {
                if (auto* button = qobject_cast<QPushButton*>(watched);
                    button && HasClass(button, QStringLiteral("wb"))) {
                    ShowEnabledState(*button);
                }
            }
            break;
        }
        case QEvent::EnabledChange:
            if (auto* button = qobject_cast<QPushButton*>(watched);
                button && HasClass(button, QStringLiteral("wb"))) {
                ShowEnabledState(*button);
            }
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Leaving and coming back with the window keeps the edge as it was.
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) {
                break;
            }
            if (ShowsKeyboardFocus(*watched)) {
                const bool visible = event->type() == QEvent::FocusIn && FromKeyboard(reason);
                // An unset property reads as false, so a click on a button never reached by
                // keyboard writes nothing and causes no re-polish.
                if (watched->property(StyleClass::kFocusVisible).toBool() != visible) {
                    watched->setProperty(StyleClass::kFocusVisible, visible);
                }
            }
            break;
        }
        default:
            break;
    }
    // The base class returns false, so the widget still receives each event watched here.
    return QObject::eventFilter(watched, event);
}

}  // namespace aw
