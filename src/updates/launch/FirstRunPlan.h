#pragma once

#include <optional>
#include <string>

namespace aw {

// What the first-run decision does with this launcher build.
enum class FirstRunAction {
    RunHere = 0,         // go on in this process
    Install = 1,         // install this build into the folder
    StartInstalled = 2,  // start the copy that is in the folder
};

// The first-run decision and why it was taken.
struct FirstRunPlan {
    FirstRunAction Action = FirstRunAction::RunHere;
    std::string Folder;  // the install folder, as a full path
    // The installed launcher's version when one was learned.
    std::optional<std::string> InstalledVersion;
    // A lower-case sentence; the console prints it after the folder and ": ".
    std::string Reason;

    bool operator==(const FirstRunPlan&) const = default;
};

}  // namespace aw
