#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Command.h"
#include "core/Tone.h"

namespace aw {

// One answer button of a question.
struct PromptAction {
    // The answer the question gives when this button is pressed.
    std::string Id;
    // The button's text.
    std::string Label;
    // The main answer, styled as such.
    bool Primary = false;
    // Settles the question with Id.
    aw::Command Command;
};

// "PromptAction { Id = retry, Label = Try again, Primary = True, Command = Command }".
std::string ToString(const PromptAction& action);

// The question box: a text and one button per answer. Two prompts are equal
// when their texts and tones are and they share one list of actions.
struct Prompt {
    std::string Text;
    aw::Tone Tone = aw::Tone::Normal;
    // In the order the question gave them; shared, never changed.
    std::shared_ptr<const std::vector<PromptAction>> Actions;

    // The box has the "bad" look.
    bool IsBad() const noexcept { return Tone == aw::Tone::Bad; }

    bool operator==(const Prompt& other) const noexcept {
        return Text == other.Text && Tone == other.Tone && Actions == other.Actions;
    }
};

// "Prompt { Text = ..., Tone = Bad, Actions = [1 entry], IsBad = True }".
std::string ToString(const Prompt& prompt);

}  // namespace aw
