// The window benchmark's reference: a bare Qt Widgets window with one label.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Ashfen Warden"));
    // Named, so that a benchmark that sees windows from outside (Wine's on an
    // X display) finds it whatever title the platform would make up.
    label.setWindowTitle(QStringLiteral("aw_bench_bare_window"));
    label.resize(880, 500);
    label.show();
    return QApplication::exec();
}
