// Linked into the window benchmark's programs (the launcher and a bare Qt
// window), this reports from inside the process, without changing what it
// does: the time its first window frame has been painted and shown
// (CLOCK_MONOTONIC nanoseconds, written to the file AW_BENCH_FRAME_REPORT),
// and its peak memory once Qt's application ends (bytes, written to
// AW_BENCH_MEMORY_REPORT). With AW_BENCH_EXIT_AT_FRAME the process ends right
// after its first frame.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "BenchSupport.h"

namespace {

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

void ReportFrame() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (const char* report = Variable("AW_BENCH_FRAME_REPORT")) {
        std::ofstream(report) << now.tv_sec * 1000000000LL + now.tv_nsec;
    }
    if (Variable("AW_BENCH_EXIT_AT_FRAME") != nullptr) {
        ::_exit(0);
    }
}

void ReportMemory() {
    if (const char* report = Variable("AW_BENCH_MEMORY_REPORT")) {
        aw::bench::WritePeakMemory(report);
    }
}

// Sees the first paint of a widget; the report follows once that whole
// frame has been painted and handed to the display.
class FrameWatch final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            seen_ = true;
            QTimer::singleShot(0, ReportFrame);
        }
        return false;
    }

private:
    bool seen_ = false;
};

void Install() {
    QCoreApplication::instance()->installEventFilter(new FrameWatch(QCoreApplication::instance()));
    qAddPostRoutine(ReportMemory);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
