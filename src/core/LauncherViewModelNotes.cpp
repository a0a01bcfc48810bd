/*
 * Fills the news panel: a title and a plain line at once, then the release's notes if they can be
 * read. Each load takes a new number from notes_generation_, which decides at the end whether its
 * text may still be shown.
 */
#include "core/ErrorKinds.h"
#include "core/LauncherViewModel.h"
#include "core/Text.h"
#include "updates/base/Errors.h"

namespace aw {

void LauncherViewModel::ShowInstalledNotes() {
    if (installed_) {
        Observe(LoadNotesAsync(installed_->Version, false, std::nullopt));
    } else {
        Observe(LoadNotesAsync("", true, std::nullopt));
    }
}

Task<void> LauncherViewModel::LoadNotesAsync(std::string version, bool welcome,
                                             std::optional<ChannelFile> channel) {
    const std::int32_t generation = ++notes_generation_;
    Set(news_title_, welcome ? std::string("Welcome to Ashfen Warden") : "What's new in " + version,
        "NewsTitle");
    Set(news_text_, version.empty() ? std::string() : "Release " + version + ".", "NewsText");
    // The channel holds the notes of its own release alone. With 1.3.0 to show and a channel at
    // 1.4.0, the plain line stays.
    if (!channel || channel->Version != version) {
        co_return;
    }
    std::optional<std::string> notes;
    try {
        notes = co_await backend_.ReadNotesAsync(std::move(*channel), Token());
    } catch (...) {
        // The notes panel keeps its plain text.
        const std::exception_ptr error = std::current_exception();
        // Other errors go on to Observe, which shows them as unexpected.
        if (!Offline(error) && !IsAnyOf<IoError, InvalidDataError>(error)) {
            throw;
        }
    }
    // Only the newest load writes: an older one that ends late changes nothing.
    if (notes && !notes->empty() && generation == notes_generation_) {
        Set(news_text_, Text::Notes(*notes), "NewsText");
    }
}

}  // namespace aw
