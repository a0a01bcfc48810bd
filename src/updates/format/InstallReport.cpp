#include "updates/format/InstallReport.h"

#include "updates/base/RecordText.h"

namespace aw {

std::string ToString(const InstallReport& report) {
    return RecordText("InstallReport")
        .Add("Version", report.Version)
        .AddOptional("From", report.From)
        .AddBoolean("UpToDate", report.UpToDate)
        .Add("Added", report.Added)
        .Add("Replaced", report.Replaced)
        .Add("Removed", report.Removed)
        .Add("SeedsKept", report.SeedsKept)
        .Add("Patched", report.Patched)
        .Add("FromPacks", report.FromPacks)
        .Add("Downloaded", report.Downloaded)
        .Take();
}

}  // namespace aw
