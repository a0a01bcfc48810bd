#include "updates/format/InstallProgress.h"

#include "updates/base/RecordText.h"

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
    return "";
}

std::string ToString(const InstallProgress& progress) {
    return RecordText("InstallProgress")
        .Add("Phase", ToString(progress.Phase))
        .Add("Done", progress.Done)
        .Add("Total", progress.Total)
        .AddOptional("File", progress.File)
        .Add("FileDone", progress.FileDone)
        .Add("FileTotal", progress.FileTotal)
        .Add("Files", progress.Files)
        .Add("FilesTotal", progress.FilesTotal)
        .Take();
}

}  // namespace aw
