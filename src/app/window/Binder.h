#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/LauncherViewModel.h"

class QProgressBar;
class QPushButton;
class QWidget;

namespace aw {

// A view-model member that the window binds: the name its change
// notification carries, and its typed getter.
template <class Getter>
struct Bound {
    std::string_view Name;
    Getter Get;
};

// A member the window also writes back: a Bound with its setter.
template <class Getter, class Setter>
struct TwoWay {
    std::string_view Name;
    Getter Get;
    Setter SetValue;
};

// The window's bindings to one view model. Each binding shows its member's
// value at once and again whenever PropertyChanged carries the member's name;
// a name that no binding follows changes nothing. Lives on the UI thread, no
// longer than the view model.
class Binder {
public:
    explicit Binder(LauncherViewModel& model);
    ~Binder();
    Binder(const Binder&) = delete;
    Binder& operator=(const Binder&) = delete;

    LauncherViewModel& Model() const noexcept { return model_; }

    // Calls `apply` with the member's value now and after every change.
    template <class Getter, class Apply>
    void Bind(std::string_view name, Getter get, Apply apply) {
        std::function<void()> refresh = [this, get, apply = std::move(apply)] {
            apply(std::invoke(get, model_));
        };
        refresh();
        bindings_[std::string(name)].push_back(std::move(refresh));
    }
    template <class Getter, class Apply>
    void Bind(const Bound<Getter>& member, Apply apply) {
        Bind(member.Name, member.Get, std::move(apply));
    }

    // The label's text (a QLabel, or any widget with text() and setText()).
    template <class Label, class Getter>
    void Text(Label& label, const Bound<Getter>& member) {
        Bind(member, [&label](const std::string& text) {
            const QString shown = QString::fromStdString(text);
            if (label.text() != shown) {
                label.setText(shown);
            }
        });
    }
    // Shown while the member is true (false with `negate`).
    template <class Getter>
    void Visible(QWidget& widget, const Bound<Getter>& member, bool negate = false) {
        Bind(member, [&widget, negate](bool value) { SetVisible(widget, value != negate); });
    }
    template <class Getter>
    void Enabled(QWidget& widget, const Bound<Getter>& member) {
        Bind(member, [&widget](bool value) { SetEnabled(widget, value); });
    }
    // The style class `name` while the member is true.
    template <class Getter>
    void Class(QWidget& widget, const QString& name, const Bound<Getter>& member) {
        Bind(member, [&widget, name](bool value) { SetClass(widget, name, value); });
    }
    // The bar's value, 0 to 100.
    template <class Getter>
    void Value(QProgressBar& bar, const Bound<Getter>& member) {
        Bind(member, [&bar](double value) { SetValue(bar, value); });
    }
    // A click executes the command the member gives.
    template <class Getter>
    void Command(QPushButton& button, const Bound<Getter>& member) {
        Connect(button, [this, get = member.Get] { std::invoke(get, model_).Execute(); });
    }

private:
    void Changed(std::string_view name);
    static void SetVisible(QWidget& widget, bool visible);
    static void SetEnabled(QWidget& widget, bool enabled);
    static void SetClass(QWidget& widget, const QString& name, bool on);
    static void SetValue(QProgressBar& bar, double value);
    static void Connect(QPushButton& button, std::function<void()> clicked);

    LauncherViewModel& model_;
    std::size_t subscription_;
    std::map<std::string, std::vector<std::function<void()>>, std::less<>> bindings_;
};

}  // namespace aw
