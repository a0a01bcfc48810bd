#include "updates/format/JournalStep.h"

#include "updates/base/RecordText.h"

namespace aw {

std::string ToString(const JournalStep& step) {
    return RecordText("JournalStep")
        .Add("Op", step.Op)
        .Add("Path", step.Path)
        .AddOptional("Link", step.Link)
        .Take();
}

}  // namespace aw
