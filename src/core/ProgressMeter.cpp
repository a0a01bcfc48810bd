/*
 * Merges progress samples from several threads into one state under a mutex. Report folds each
 * sample into latest_ and keeps the last named file in separate fields. Read joins the two into a
 * copy, so a sample without a file does not blank the name.
 */
#include "core/ProgressMeter.h"

#include <algorithm>

namespace aw {

void ProgressMeter::Report(const InstallProgress& sample) {
    const std::lock_guard lock(mutex_);
    // Parallel workers report out of order; within one phase and total the
    // counts only move forward.
    const bool same_run =
        has_latest_ && latest_.Phase == sample.Phase && latest_.Total == sample.Total;
    // A new total alone keeps the file. Only a new phase drops it, before this sample may name its
    // own.
    if (has_latest_ && latest_.Phase != sample.Phase) {
        ForgetFile();
    }
    // After Done 7, a late 5 of the same run leaves 7, while a new phase or total takes the 5 as
    // it is.
    latest_.Done = same_run ? std::max(latest_.Done, sample.Done) : sample.Done;
    latest_.Files = same_run ? std::max(latest_.Files, sample.Files) : sample.Files;
    latest_.Phase = sample.Phase;
    latest_.Total = sample.Total;
    latest_.FilesTotal = sample.FilesTotal;
    has_latest_ = true;
    if (sample.File) {
        // assign reuses the string's capacity, so steady reporting does not
        // allocate.
        file_.assign(*sample.File);
        has_file_ = true;
        file_done_ = sample.FileDone;
        file_total_ = sample.FileTotal;
    }
}

void ProgressMeter::Reset() noexcept {
    const std::lock_guard lock(mutex_);
    has_latest_ = false;
    latest_ = InstallProgress{};
    ForgetFile();
}

std::optional<InstallProgress> ProgressMeter::Read() const {
    const std::lock_guard lock(mutex_);
    if (!has_latest_) {
        return std::nullopt;
    }
    InstallProgress shown = latest_;
    if (has_file_) {
        shown.File = file_;
    }
    shown.FileDone = file_done_;
    shown.FileTotal = file_total_;
    return shown;
}

void ProgressMeter::ForgetFile() noexcept {
    has_file_ = false;
    file_.clear();
    file_done_ = 0;
    file_total_ = 0;
}

}  // namespace aw
