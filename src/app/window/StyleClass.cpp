/*
 * Edits the list of names held in a widget's "class" property by reading it, changing the copy and
 * writing it back; an unset property reads as an empty list.
 */
#include "app/window/StyleClass.h"

#include <QVariant>
#include <QWidget>

namespace aw::StyleClass {

namespace {

QStringList Classes(const QWidget& widget) {
    return widget.property(kProperty).toStringList();
}

}  // namespace

void Add(QWidget& widget, const QStringList& names) {
    QStringList classes = Classes(widget);
    for (const QString& name : names) {
        if (!classes.contains(name)) {
            classes.append(name);
        }
    }
    widget.setProperty(kProperty, classes);
}

void Set(QWidget& widget, const QString& name, bool on) {
    QStringList classes = Classes(widget);
    // Already in the wanted state: returning before the write avoids a needless re-polish.
    if (classes.contains(name) == on) {
        return;
    }
    if (on) {
        classes.append(name);
    } else {
        classes.removeAll(name);
    }
    widget.setProperty(kProperty, classes);
}

}  // namespace aw::StyleClass
