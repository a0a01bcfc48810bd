// Takes a screenshot of the X display for each state the launcher's window
// passes through, as its log tells them, until it reaches one where it waits
// for the player. For the demo under Xvfb, whose screen is as large as the
// window.
//   aw_window_screens <launcher.log> <offset> <output folder> <file prefix> [<area>]
// <area>, as WIDTHxHEIGHT+X+Y, keeps that part of the screen alone: a window
// that is placed by others (Wine centres it on a larger screen) is cut out.
// Reads the log's lines from the byte offset on (its size before the
// launcher started). A state line of the log is
// "<date> <time> <offset> [<Phase>] <status> · <detail>". Each state is taken
// a moment after its line, once the window has painted it, unless a newer
// state came first; a download is given a second and a half, so that its progress and rate show.
// Ends with 0 after a shot of Ready, Offline, Refused or Failed, and with 1 when none comes within
// two minutes.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// The phases in which the window waits for the player.
bool Settled(const QString& phase) {
    return phase == u"Ready" || phase == u"Offline" || phase == u"Refused" || phase == u"Failed";
}

std::chrono::milliseconds SettleTime(const QString& phase) {
    return std::chrono::milliseconds(phase == u"Downloading" ? 1500 : 250);
}

// Follows the end of a growing text file.
class LogTail {
public:
    LogTail(const QString& path, qint64 offset) : file_(path), offset_(offset) {}

    // The phase of the newest state line written since the last call, or "".
    QString NewestPhase() {
        if (!file_.isOpen()) {
            if (!file_.open(QIODevice::ReadOnly)) {
                return {};
            }
            file_.seek(offset_);
        }
        pending_ += QString::fromUtf8(file_.readAll());
        QString phase;
        static const QRegularExpression state(QStringLiteral(R"(^\S+ \S+ \S+ \[(\w+)\] )"));
        qsizetype end = 0;
        while ((end = pending_.indexOf(QLatin1Char('\n'))) >= 0) {
            const QRegularExpressionMatch match = state.match(pending_.left(end));
            if (match.hasMatch()) {
                phase = match.captured(1);
            }
            pending_.remove(0, end + 1);
        }
        return phase;
    }

private:
    QFile file_;
    qint64 offset_;
    QString pending_;
};

// "WIDTHxHEIGHT+X+Y", or the whole screen when `text` is empty.
std::optional<QRect> ScreenArea(const QString& text) {
    if (text.isEmpty()) {
        return QGuiApplication::primaryScreen()->geometry();
    }
    static const QRegularExpression area(QStringLiteral(R"(^(\d+)x(\d+)\+(\d+)\+(\d+)$)"));
    const QRegularExpressionMatch match = area.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return QRect(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(),
                 match.captured(2).toInt());
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage =
        "usage: aw_window_screens <launcher.log> <offset> <output folder> <prefix> "
        "[WIDTHxHEIGHT+X+Y]\n";
    if (argc != 5 && argc != 6) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const std::optional<QRect> area =
        ScreenArea(argc == 6 ? QString::fromLocal8Bit(argv[5]) : QString());
    if (!area) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    LogTail log(QString::fromLocal8Bit(argv[1]), QByteArray(argv[2]).toLongLong());
    const QDir output(QString::fromLocal8Bit(argv[3]));
    const QString prefix = QString::fromLocal8Bit(argv[4]);
    const Clock::time_point give_up = Clock::now() + std::chrono::minutes(2);
    QString phase;
    Clock::time_point due;
    int taken = 0;
    while (Clock::now() < give_up) {
        if (const QString newest = log.NewestPhase(); !newest.isEmpty()) {
            phase = newest;
            due = Clock::now() + SettleTime(phase);
        }
        if (!phase.isEmpty() && Clock::now() >= due) {
            const QString name = QStringLiteral("%1-%2-%3.png")
                                     .arg(prefix)
                                     .arg(++taken, 2, 10, QLatin1Char('0'))
                                     .arg(phase);
            QGuiApplication::primaryScreen()
                ->grabWindow(0, area->x(), area->y(), area->width(), area->height())
                .save(output.filePath(name));
            std::printf("%s\n", qPrintable(output.filePath(name)));
            std::fflush(stdout);
            if (Settled(phase)) {
                return 0;
            }
            phase.clear();
        }
        QThread::msleep(50);
    }
    std::fprintf(stderr, "aw_window_screens: the window did not settle within two minutes\n");
    return 1;
}
