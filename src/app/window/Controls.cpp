/*
 * Builds labels, buttons and laid-out container widgets for the window's control tree. Column and
 * Row differ only in the layout they hand to Boxed, and WithMargins is a Column around one child.
 * The widgets are made without a parent, so the caller must add them to a layout or parent that
 * takes ownership.
 */
#include "app/window/Controls.h"

#include <QBoxLayout>
#include <QPushButton>

#include "app/window/StyleClass.h"

namespace aw::Controls {

QLabel* Label(const QString& text, const QStringList& classes) {
    auto* label = new QLabel(text);
    // Without this, Qt guesses the format, and text that looks like markup would be rendered as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    StyleClass::Add(*label, classes);
    return label;
}

QPushButton* Button(const QString& text, const QStringList& classes) {
    auto* button = new QPushButton(text);
    StyleClass::Add(*button, QStringList{QStringLiteral("wb")} + classes);
    return button;
}

namespace {

QWidget* Boxed(const QString& name, QBoxLayout* layout, QMargins margins, int spacing) {
    auto* widget = new QWidget;
    widget->setObjectName(name);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    // The widget takes ownership of the layout here, and of the widgets added to it later.
    widget->setLayout(layout);
    return widget;
}

}  // namespace

QWidget* Column(const QString& name, QMargins margins, int spacing) {
    return Boxed(name, new QVBoxLayout, margins, spacing);
}

QWidget* Row(const QString& name, QMargins margins, int spacing) {
    return Boxed(name, new QHBoxLayout, margins, spacing);
}

QBoxLayout& LayoutOf(QWidget& widget) {
    // The cast is unchecked: the widget must have a box layout, as those from Boxed do. With no
    // layout set, this would dereference null.
    return *static_cast<QBoxLayout*>(widget.layout());
}

QWidget* WithMargins(QWidget* child, QMargins margins) {
    QWidget* wrapper = Column(QString(), margins, 0);
    LayoutOf(*wrapper).addWidget(child);
    return wrapper;
}

}  // namespace aw::Controls
