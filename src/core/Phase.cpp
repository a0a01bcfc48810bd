/*
 * Looks up a phase's name in a table indexed by the enumerator's value.
 */
#include "core/Phase.h"

#include <array>

namespace aw {

std::string_view ToString(Phase phase) noexcept {
    static constexpr std::array<std::string_view, 18> kNames = {
        "Idle",           "Checking",          "SelfUpdating", "Restarting",
        "ClientsRunning", "WaitingForClients", "Downloading",  "Installing",
        "Ready",          "Offline",           "Refused",      "Failed",
        "Launching",      "Running",           "Crashed",      "RollingBack",
        "Repairing",      "WaitingForLauncher"};
    // The index is unchecked, so the table must keep the enum's order and hold an entry for each
    // phase.
    return kNames[static_cast<std::size_t>(phase)];
}

}  // namespace aw
