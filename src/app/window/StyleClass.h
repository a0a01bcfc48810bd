#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Style classes: a "class" dynamic property holding a list of names, which
// the Stone sheet matches with selectors like [class~="warn"]. Changing it
// re-polishes the widget (StoneBehaviour), so the sheet's rules follow.
namespace aw::StyleClass {

inline constexpr const char* kProperty = "class";
// Set while a button or a scroll area has focus that came from the keyboard.
inline constexpr const char* kFocusVisible = "focusVisible";

// Gives `widget` the classes `names` on top of those it has.
void Add(QWidget& widget, const QStringList& names);

// Gives `widget` the class `name` when `on`, and takes it away otherwise.
void Set(QWidget& widget, const QString& name, bool on);

}  // namespace aw::StyleClass
