#pragma once

#include <string_view>

namespace aw {

// The stage a window flow is in; logged in each state line, not shown.
enum class Phase {
    Idle,
    Checking,
    SelfUpdating,
    Restarting,
    ClientsRunning,
    WaitingForClients,
    Downloading,
    Installing,
    Ready,
    Offline,
    Refused,
    Failed,
    Launching,
    Running,
    Crashed,
    RollingBack,
    Repairing,
    // Another launcher holds the folder; the flow goes on when it is done.
    WaitingForLauncher,
};

// The phase's name as written above ("WaitingForClients").
std::string_view ToString(Phase phase) noexcept;

}  // namespace aw
