#include "updates/format/InstalledState.h"

#include "updates/base/DateTimeText.h"
#include "updates/base/RecordText.h"

namespace aw {

std::string ToString(const InstalledState& state) {
    return RecordText("InstalledState")
        .Add("Schema", state.Schema)
        .Add("Version", state.Version)
        .Add("Serial", state.Serial)
        .Add("Platform", state.Platform)
        .Add("Installed", DateTimeText::Format(state.Installed))
        .AddCount("Files", state.Files)
        .AddOptional("Previous", state.Previous)
        .Take();
}

}  // namespace aw
