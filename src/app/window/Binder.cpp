/*
 * Routes the view model's change notifications to the widgets bound to it. The constructor
 * subscribes Changed, which looks up the name among the bindings that Bind stored and runs their
 * refreshes in the order they were made. The static setters let the header's templates work with
 * widget types that are only declared there.
 */
#include "app/window/Binder.h"

#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "app/window/StyleClass.h"

namespace aw {

Binder::Binder(LauncherViewModel& model)
    : model_(model),
      subscription_(
          model.PropertyChanged.Subscribe([this](std::string_view name) { Changed(name); })) {}

Binder::~Binder() {
    // The subscribed callback captures this binder, so it must not outlive it.
    model_.PropertyChanged.Unsubscribe(subscription_);
}

void Binder::Changed(std::string_view name) {
    const auto found = bindings_.find(name);
    if (found == bindings_.end()) {
        return;
    }
    for (const std::function<void()>& refresh : found->second) {
        refresh();
    }
}

void Binder::SetVisible(QWidget& widget, bool visible) {
    // Hidden and shown relative to the parent, so that a binding holds also
    // before the window is shown.
    widget.setHidden(!visible);
}

void Binder::SetEnabled(QWidget& widget, bool enabled) {
    widget.setEnabled(enabled);
}

void Binder::SetClass(QWidget& widget, const QString& name, bool on) {
    StyleClass::Set(widget, name, on);
}

void Binder::SetValue(QProgressBar& bar, double value) {
    // Clamped first, then rounded to the nearest whole step: 99.5 shows as 100, -3 as 0.
    bar.setValue(static_cast<int>(std::lround(std::clamp(value, 0.0, 100.0))));
}

void Binder::Connect(QPushButton& button, std::function<void()> clicked) {
    QObject::connect(&button, &QPushButton::clicked, &button, std::move(clicked));
}

}  // namespace aw
