/*
 * Opens, closes and saves the settings, and moves the launcher to another install folder.
 * SaveSettings checks the folder, stores it, closes the panel and then switches; a refusal in the
 * first two steps keeps the panel open with the reason in settings_error_.
 */
#include "core/ErrorKinds.h"
#include "core/LauncherSettings.h"
#include "core/LauncherViewModel.h"
#include "core/Text.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"

namespace aw {

void LauncherViewModel::OpenSettings() {
    if (busy_) {
        return;
    }
    // Starts from the folder in use, so text left unsaved last time is gone.
    SetInstallFolder(backend_.Root());
    Set(settings_error_, std::optional<std::string>(), "SettingsError");
    SetShowSettings(true);
}

void LauncherViewModel::CloseSettings() {
    SetShowSettings(false);
}

void LauncherViewModel::SaveSettings() {
    std::string folder = Text::Trim(install_folder_);
    if (auto problem = LauncherSettings::Problem(folder, backend_.Platform())) {
        Set(settings_error_, std::move(problem), "SettingsError");
        return;
    }
    folder = FileSystem::FullPath(folder);
    if (options_.SettingsFolder) {
        try {
            LauncherSettings settings = LauncherSettings::Load(*options_.SettingsFolder);
            const bool is_launcher_folder =
                options_.LauncherFolder && PathsEqual(*options_.LauncherFolder, folder);
            // The launcher's own folder is stored as no value instead of a path.
            settings.InstallFolder =
                is_launcher_folder ? std::nullopt : std::optional<std::string>(folder);
            settings.Save(*options_.SettingsFolder);
        } catch (...) {
            if (!IsDiskRefusal(std::current_exception())) {
                throw;
            }
            Set(settings_error_,
                std::optional<std::string>("Could not save the settings: " +
                                           MessageOf(std::current_exception())),
                "SettingsError");
            return;
        }
    }
    CloseSettings();
    // Case and trailing separators do not count: "C:\Games\" equals "c:\games" and starts no new
    // check.
    if (PathsEqual(folder, backend_.Root())) {
        return;
    }
    // The new root has to be set before the installed state is read and the start flow runs, as
    // both go by it.
    backend_.SetRoot(folder);
    SetInstalled(ReadInstalledOrKeepFault());
    if (pending_) {
        Choose("dismissed");
    }
    Observe(StartAsync());
}

}  // namespace aw
