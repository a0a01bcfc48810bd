#include "updates/format/Journal.h"

#include "updates/base/RecordText.h"

namespace aw {

std::string ToString(const Journal& journal) {
    return RecordText("Journal")
        .Add("Schema", journal.Schema)
        .Add("Kind", journal.Kind)
        .AddOptional("From", journal.From)
        .Add("To", journal.To)
        .Add("Source", journal.Source)
        .Add("Backup", journal.Backup)
        .AddCount("Steps", journal.Steps)
        .Add("State", journal.State ? ToString(*journal.State) : std::string())
        .AddCount("Skip", journal.Skip)
        .Take();
}

}  // namespace aw
