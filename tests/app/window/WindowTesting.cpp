#include "WindowTesting.h"

#include <QDir>
#include <QTest>

#include <cstdlib>
#include <string_view>

#include "app/window/App.h"

namespace aw::test::window {

std::unique_ptr<QApplication> StartApp(const char* platform) {
    qputenv("QT_QPA_PLATFORM", platform);
    // Set here, not by whoever starts the tests: Wine passes no QT_ variable
    // of the Linux side on to a Windows program.
    if (const std::string_view fonts = AW_TEST_FONT_DIR; !fonts.empty()) {
        qputenv("QT_QPA_FONTDIR", QByteArray(fonts.data(), static_cast<qsizetype>(fonts.size())));
    }
    return BuildApp();
}

bool WaitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 60000);
}

std::string Keep(const QImage& image, const std::string& name) {
    const QDir folder(QStringLiteral(AW_SCREENSHOT_DIR));
    folder.mkpath(QStringLiteral("."));
    const QString path = folder.filePath(QString::fromStdString(name) + QStringLiteral(".png"));
    image.save(path);
    return path.toStdString();
}

QImage Shot(QWidget& widget, const std::string& name) {
    // Layouts that wait for their turn in the event queue come first, as
    // they do before the screen is painted.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    Keep(image, name);
    return image;
}

bool Near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

bool Contains(const QImage& image, QColor color, QRect area, int tolerance) {
    const QRect within = area.isEmpty() ? image.rect() : area.intersected(image.rect());
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            if (Near(image.pixelColor(x, y), color, tolerance)) {
                return true;
            }
        }
    }
    return false;
}

QColor Blend(QColor front, QColor back, double opacity) {
    const auto mix = [opacity](int f, int b) {
        return static_cast<int>(std::lround(f * opacity + b * (1 - opacity)));
    };
    return {mix(front.red(), back.red()), mix(front.green(), back.green()),
            mix(front.blue(), back.blue())};
}

}  // namespace aw::test::window
