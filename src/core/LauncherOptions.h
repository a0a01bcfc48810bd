#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace aw {

// How a LauncherViewModel works; a default one saves no settings.
struct LauncherOptions {
    // The folder of launcher.json; none: settings are not saved.
    std::optional<std::string> SettingsFolder;
    // The launcher's own folder; an install folder equal to it is saved as
    // none.
    std::optional<std::string> LauncherFolder;
    // How long a started client is watched for an early exit.
    std::chrono::milliseconds Watch = std::chrono::seconds(60);
    // How often the running clients are counted while the flows wait for
    // them.
    std::chrono::milliseconds Poll = std::chrono::seconds(2);
};

}  // namespace aw
