/*
 * Gets hold of the game folder before a start or an update, and tells what a cut-off change left
 * in it. The opening is tried again at each poll interval while another launcher holds the folder.
 * unfinished_ is set from the journal before each try and cleared by a successful one, so after a
 * failure it still tells the error texts which change could not be finished.
 */
#include "core/Delay.h"
#include "core/ErrorKinds.h"
#include "core/LauncherViewModel.h"
#include "core/RunBlocking.h"
#include "updates/install/FolderLock.h"
#include "updates/install/Installer.h"

namespace aw {

// Changes may overlap, so they are counted and just the outermost one raises the notice. Two
// nested ones take the count through 1, 2, 1, 0 and notify at the first and the last step, with
// the count already updated.
LauncherViewModel::FolderChange::FolderChange(LauncherViewModel& model) : model_(model) {
    if (model_.changing_++ == 0) {
        model_.Changed("ChangingFolder");
    }
}

LauncherViewModel::FolderChange::~FolderChange() {
    if (--model_.changing_ == 0) {
        model_.Changed("ChangingFolder");
    }
}

Task<std::unique_ptr<ILauncherBackend::FolderHold>> LauncherViewModel::OpenFolderAsync(Then then) {
    const std::stop_token token = Token();
    const bool play = then == Then::Play;
    bool waited = false;
    for (;;) {
        // Read again on each pass: the launcher that held the folder may have finished the change
        // or left one of its own.
        unfinished_ = LeftChange();
        if (unfinished_) {
            // For "update to 1.4.0" the space is at 6: the title ends in "interrupted update", the
            // detail names the whole text.
            const std::size_t space = unfinished_->find(' ');
            Show(aw::Phase::Installing, aw::Tone::Normal,
                 "Finishing the interrupted " + unfinished_->substr(0, space),
                 "The " + *unfinished_ + ", before " +
                     (play ? "Ashfen Warden starts" : "the launcher checks for updates"));
        }
        try {
            // Finishing a cut-off change moves the game's files: the window
            // stays open for it.
            const FolderChange change(*this);
            std::unique_ptr<ILauncherBackend::FolderHold> hold = co_await RunBlocking(
                dispatcher_, token,
                [&backend = backend_](const std::stop_token&) { return backend.OpenFolder(); });
            // Other errors than a held folder skip this line and leave the text for FolderFault.
            unfinished_.reset();
            co_return hold;
        } catch (const FolderHeldException&) {
            // Waited for below: that launcher is changing the folder now.
        }
        if (!waited) {
            waited = true;
            Show(aw::Phase::WaitingForLauncher, aw::Tone::Warn,
                 "Another launcher is changing this folder",
                 play ? "Ashfen Warden starts when it has finished"
                      : "The launcher checks for updates when it has finished");
        }
        co_await Delay(dispatcher_, options_.Poll, token);
    }
}

std::optional<std::string> LauncherViewModel::LeftChange() const {
    try {
        if (const std::optional<Journal> journal = Installer::ReadJournal(backend_.Client())) {
            return journal->Kind + " to " + journal->To;
        }
    } catch (const Error&) {
        // The recovery meets the same fault and reports it.
    }
    return std::nullopt;
}

std::string LauncherViewModel::FolderFault(const std::exception_ptr& error) const {
    if (!unfinished_) {
        return Short(error);
    }
    return "The interrupted " + *unfinished_ + " could not be finished: " + Short(error);
}

bool LauncherViewModel::BetweenReleases() const {
    try {
        return Installer::Present(Installer::JournalPath(backend_.Client()));
    } catch (const Error&) {
        // A journal that cannot be looked up counts as a change under way, so the run is not
        // marked as good.
        return true;
    }
}

}  // namespace aw
