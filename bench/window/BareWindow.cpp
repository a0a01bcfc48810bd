// The window benchmark's reference: a bare Qt Widgets window with one label.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Ashfen Warden"));
    label.resize(880, 500);
    label.show();
    return QApplication::exec();
}
