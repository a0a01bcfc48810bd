/*
 * Builds record texts of a prompt and its actions, where a command appears only as the fixed word
 * Command.
 */
#include "core/Prompt.h"

#include "updates/base/RecordText.h"

namespace aw {

std::string ToString(const PromptAction& action) {
    return RecordText("PromptAction")
        .Add("Id", action.Id)
        .Add("Label", action.Label)
        .AddBoolean("Primary", action.Primary)
        .Add("Command", "Command")
        .Take();
}

// A null list of actions counts as 0, the same as an empty one.
std::string ToString(const Prompt& prompt) {
    return RecordText("Prompt")
        .Add("Text", prompt.Text)
        .Add("Tone", ToString(prompt.Tone))
        .AddCount("Actions", prompt.Actions ? prompt.Actions->size() : 0)
        .AddBoolean("IsBad", prompt.IsBad())
        .Take();
}

}  // namespace aw
