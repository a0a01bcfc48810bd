// The window mode of the launcher process.
#include <QApplication>
#include <QMessageBox>

#include <array>
#include <cstdlib>
#include <optional>
#include <stop_token>

#include "app/InterruptHandler.h"
#include "app/Program.h"
#include "app/StandardOutput.h"
#include "app/window/App.h"
#include "app/window/QtDispatcher.h"
#include "core/InstallerBackend.h"
#include "core/LauncherViewModel.h"
#include "core/LogFile.h"
#include "updates/base/Errors.h"
#include "updates/base/LineEnd.h"
#include "updates/platform/FileSystem.h"

namespace aw {

namespace {

constexpr std::int64_t kLogLimit = 1048576;

// The console's one-shot operations, which the window ignores: a restart
// leaves them out as the console's does.
constexpr std::array<std::string_view, 2> kDoneOnce = {"rollback", "repair"};

// The first line of a window start. A development build's mark comes with
// its version, before the platform, so the line keeps its shape:
// "launcher 1.0.5 (development key) (linux-x64) started".
std::string StartLine(const Program& program) {
    std::string line =
        "launcher " + program.SaidVersion() + " (" + program.Platform() + ") started";
    if (program.Updated()) {
        line += ", updated to " + *program.Updated();
    }
    return line;
}

// The launcher's own lines go to standard error and the log file; the view
// model's lines to the log file, and to standard error only when
// AW_LAUNCHER_LOG is set.
void LogViewModel(LauncherViewModel& model, LogFile& log_file) {
    const char* echo = std::getenv("AW_LAUNCHER_LOG");
    const bool to_standard_error = echo != nullptr && *echo != '\0';
    model.Log.Subscribe([&log_file, to_standard_error](std::string_view line) {
        log_file.Write(line);
        if (to_standard_error) {
            StandardOutput::WriteError(std::string(line) + std::string(LineEnd()));
        }
    });
}

LauncherOptions OptionsFor(const Program& program, const Headless::Options& options) {
    LauncherOptions launcher;
    launcher.Watch = Headless::WatchTime(options);
    launcher.SettingsFolder = program.LauncherFolder();
    launcher.LauncherFolder = program.LauncherFolder();
    return launcher;
}

// The window over `address`, until it has closed and its flows have ended.
int OpenWindow(QtDispatcher& dispatcher, const UpdateAddress& address, const std::string& root,
               std::span<const std::string> args, const Headless::Options& options,
               const UpdateAddress::Log& log, LogFile& log_file) {
    const Program& program = Program::Current();
    std::optional<std::string> self_update = program.SelfUpdatable();
    if (program.Updated() || options.contains("no-self-update")) {
        self_update.reset();
    }
    InstallerBackend backend(
        dispatcher, address.Source(), program.Platform(), program.Version(), root, self_update,
        options.empty() ? std::vector<std::string>() : Headless::RestartArguments(args, kDoneOnce),
        log, std::nullopt,
        [&address](const ChannelFile& channel) { return address.Remember(channel); });
    LauncherViewModel model(backend, dispatcher, OptionsFor(program, options));
    LogViewModel(model, log_file);
    App app(model, dispatcher);
    try {
        return app.Run();
    } catch (const InvalidOperationError& refused) {
        log(refused.what());
        return Headless::kExitFailed;
    }
}

}  // namespace

void Program::Alert(const std::string& message) {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    // Qt would end the process where it finds no display at all.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        return;
    }
    const std::unique_ptr<QApplication> qt =
        QApplication::instance() == nullptr ? BuildApp() : nullptr;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ashfen Warden"),
                    QString::fromStdString(message), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("setupError"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

int Program::RunWindow(std::span<const std::string> args, const Headless::Options& options) {
    const Program& program = Current();
    LogFile log_file(FileSystem::Join(program.LauncherFolder(), "launcher.log"), kLogLimit);
    const UpdateAddress::Log log = [&log_file](std::string_view line) {
        StandardOutput::WriteError(std::string(line) + std::string(LineEnd()));
        log_file.Write(line);
    };
    log(StartLine(program));
    std::optional<UpdateAddress> address;
    std::string root;
    std::optional<std::string> refused;
    try {
        address = program.ChooseUpdateAddress(options, log);
        root = program.InstallRoot(options);
    } catch (const InvalidOperationError& error) {
        // Logged before Qt starts, which ends the process when it finds no
        // display.
        refused = error.what();
        log(*refused);
    }

    const std::unique_ptr<QApplication> qt = BuildApp();
    QtDispatcher dispatcher;
    // Ctrl+C (SIGINT) closes the windows as their close buttons do.
    std::stop_source interrupted;
    const InterruptHandler on_interrupt(interrupted);
    const std::stop_callback close_all(interrupted.get_token(), [&dispatcher] {
        dispatcher.Post([] { QApplication::closeAllWindows(); });
    });
    if (refused) {
        ShowStartError(*refused);
        return Headless::kExitFailed;
    }
    return OpenWindow(dispatcher, *address, root, args, options, log, log_file);
}

}  // namespace aw
