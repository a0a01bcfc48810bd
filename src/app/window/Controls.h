#pragma once

#include <QLabel>
#include <QMargins>
#include <QString>
#include <QStringList>

class QBoxLayout;
class QPushButton;
class QWidget;

// Small builders for the window's control tree.
namespace aw::Controls {

// A text block with the style classes `classes`.
QLabel* Label(const QString& text, const QStringList& classes = {});

// A bevel button ("wb") with `classes` besides.
QPushButton* Button(const QString& text, const QStringList& classes = {});

// A plain widget named `name`, with a vertical (or horizontal) layout of
// `margins` and `spacing`.
QWidget* Column(const QString& name, QMargins margins, int spacing);
QWidget* Row(const QString& name, QMargins margins, int spacing);

// The layout of a widget made by Column or Row.
QBoxLayout& LayoutOf(QWidget& widget);

// Wraps `child` in a plain widget that keeps `margins` around it.
QWidget* WithMargins(QWidget* child, QMargins margins);

}  // namespace aw::Controls
