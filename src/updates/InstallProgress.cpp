/*
 * Writes an install phase, or a whole progress record, as text on one line.
 */
#include "updates/InstallProgress.h"

namespace aw {

const char* ToString(InstallPhase phase) {
    switch (phase) {
        case InstallPhase::Downloading:
            return "Downloading";
        case InstallPhase::Applying:
            return "Applying";
        case InstallPhase::Checking:
            return "Checking";
    }
    // Reached only by a value that no case names; a new phase needs its own case, or it prints as
    // nothing.
    return "";
}

// With no File the field stays but is empty: "File = , FileDone = 0".
std::string ToString(const InstallProgress& progress) {
    return std::string("InstallProgress { Phase = ") + ToString(progress.Phase) +
           ", Done = " + std::to_string(progress.Done) +
           ", Total = " + std::to_string(progress.Total) +
           ", File = " + progress.File.value_or("") +
           ", FileDone = " + std::to_string(progress.FileDone) +
           ", FileTotal = " + std::to_string(progress.FileTotal) +
           ", Files = " + std::to_string(progress.Files) +
           ", FilesTotal = " + std::to_string(progress.FilesTotal) + " }";
}

}  // namespace aw
