#pragma once

#include <QObject>

class QPushButton;

namespace aw {

// The parts of the Stone look that a Qt style sheet cannot say, for every
// bevel button ("wb") of the application, watched through one event filter:
// - a disabled button is drawn at 60% opacity (an opacity effect), and shows
//   the arrow pointer instead of the hand;
// - focus that came from the keyboard (Tab, Backtab, a shortcut) sets the
//   dynamic property "focusVisible" of a bevel button or a scroll area of
//   the class "scroll", which the sheet's gold edges match; focus from a
//   click does not;
// - a change of the "class" or "focusVisible" property re-polishes the
//   widget, so that the sheet's selectors see it.
class StoneBehaviour final : public QObject {
    Q_OBJECT

public:
    explicit StoneBehaviour(QObject* parent) : QObject(parent) {}

    // Whether `widget` carries the style class `name` in its "class" property.
    static bool HasClass(const QObject* widget, const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether `widget` shows focus that came from the keyboard.
    static bool ShowsKeyboardFocus(const QObject& widget);
    static void ShowEnabledState(QPushButton& button);
};

}  // namespace aw
