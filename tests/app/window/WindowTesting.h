#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// What the window's tests share: the Qt application they run in, finding
// controls by name, waiting with Qt's event loop running, screenshots kept in
// the build folder, and looking at pixels.
namespace aw::test::window {

// The application for a test executable's run: the launcher's own
// (BuildApp) on `platform` (set as QT_QPA_PLATFORM), with the font folder
// that the build names for it where the platform finds no fonts itself.
std::unique_ptr<QApplication> StartApp(const char* platform);

// The control (or other object) named `name` inside `root`; throws
// std::runtime_error when there is none.
template <class Object>
Object& Find(const QWidget& root, const QString& name) {
    Object* found = root.findChild<Object*>(name);
    if (found == nullptr) {
        throw std::runtime_error("no control named " + name.toStdString());
    }
    return *found;
}

// Runs Qt's event loop until `condition` holds (true) or a generous limit
// passes (false). The limit only ends a test that would otherwise hang.
bool WaitFor(const std::function<bool()>& condition);

// Saves `image` as `name`.png in the build folder's screenshots, for a
// reviewer to look at; returns the file's path.
std::string Keep(const QImage& image, const std::string& name);
// The widget as it is drawn now, kept under `name`.
QImage Shot(QWidget& widget, const std::string& name);

// Whether two colours differ by at most `tolerance` in each channel.
bool Near(QColor a, QColor b, int tolerance = 3);
// Whether some pixel of `image` inside `area` (all of it when empty) is near
// `color`.
bool Contains(const QImage& image, QColor color, QRect area = {}, int tolerance = 3);
// `front` at `opacity` over the opaque `back`.
QColor Blend(QColor front, QColor back, double opacity);

}  // namespace aw::test::window
