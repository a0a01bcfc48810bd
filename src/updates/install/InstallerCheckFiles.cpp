/*
 * Compares installed files with their recorded length and SHA-256 and returns those a repair has
 * to fetch again. CheckFilesAsync builds one FileCheck and runs it on a few workers, which share
 * atomic counters for progress and two lists behind a lock. A file that differs or is gone goes to
 * one list, a file that cannot be read to the other. The lists are taken out only after Run has
 * returned, and a single unreadable file makes the whole check fail instead of giving a partial
 * answer.
 */
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "updates/base/BufferPool.h"
#include "updates/base/Cancellation.h"
#include "updates/base/Decimal.h"
#include "updates/base/Errors.h"
#include "updates/base/Parallel.h"
#include "updates/install/Installer.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/PathRules.h"
#include "updates/trust/Sha256.h"

namespace aw {

namespace {

constexpr std::int32_t kMaxCheckWorkers = 4;

// One check of a folder's files, shared by its workers.
class FileCheck {
public:
    // Keeps pointers into files and references to both sinks, so the caller must keep all three
    // alive and the map unchanged until the check is over.
    FileCheck(const std::string& folder, const FileMap& files, const ProgressSink& progress,
              const LogSink& log)
        : folder_(folder), progress_(progress), log_(log) {
        for (const auto* item : SortedByPath(files)) {
            // Links have no content to hash, and seeds are left out of the check. Neither counts
            // towards the total, so progress can still reach its end.
            if (!item->second.Link && item->second.Seed != true) {
                entries_.push_back(item);
                total_ += item->second.Size;
            }
        }
    }

    void Run(std::int32_t workers, const std::stop_token& cancel) {
        // Sent before the work starts, so the receiver learns the totals even when there is no
        // file to check.
        if (progress_) {
            progress_(InstallProgress{InstallPhase::Checking, 0, total_, std::nullopt, 0, 0, 0,
                                      static_cast<std::int32_t>(entries_.size())});
        }
        Parallel::ForEach(entries_.size(), workers, cancel,
                          [&](std::size_t index, const std::stop_token& token) {
                              Check(entries_[index]->first, entries_[index]->second, token);
                          });
    }

    std::size_t Count() const noexcept { return entries_.size(); }
    // Handed out without the lock, so this and Unreadable are for use after Run, when no worker is
    // adding to them.
    std::map<std::string, FileEntry>& Broken() noexcept { return broken_; }
    std::vector<std::string>& Unreadable() noexcept { return unreadable_; }
    // How many of the unreadable files this user may not read.
    std::size_t Denied() const noexcept { return denied_.load(); }

private:
    // Sorts one file's outcome. Trouble with the file itself is recorded and the other files go
    // on; anything else, such as a cancellation, is passed on to end the run. Each way out calls
    // Finish once.
    void Check(const std::string& path, const FileEntry& entry, const std::stop_token& token) {
        std::int64_t read = 0;
        try {
            if (!Matches(path, entry, read, token)) {
                MarkBroken(path, entry);
            }
        } catch (const FileNotFoundError&) {
            // Kept apart from IoError because a vanished file can be fetched again, while an
            // unreadable one stops the repair.
            MarkBroken(path, entry);  // gone between the length and the open
        } catch (const IoError& error) {
            MarkUnreadable(path, error.what());
        } catch (const AccessDeniedError& error) {
            MarkUnreadable(path, error.what());
            // Counted on top of the list entry: three unreadable files of which one is denied give
            // a list of three and a count of one.
            ++denied_;
        } catch (...) {
            // read holds what was hashed before the failure, so Finish adds just the rest of this
            // file.
            Finish(path, entry, read);
            throw;
        }
        Finish(path, entry, read);
    }

    // Whether the file has the entry's length and SHA-256; a file of another
    // length is not read. `read` counts the bytes read so far.
    bool Matches(const std::string& path, const FileEntry& entry, std::int64_t& read,
                 const std::stop_token& token) {
        const std::string full = folder_.Resolve(path);
        // A link where the release has a plain file is broken whatever it
        // leads to: the repair replaces the link, it never follows it.
        if (FileSystem::FileLengthNotFollowing(full) != entry.Size) {
            return false;
        }
        const BufferPool::Lease buffer = BufferPool::Files().Rent();
        File file = File::OpenRead(full);
        file.AdviseSequential();
        Sha256 hash;
        for (;;) {
            // Asked before every block, so a stop does not have to wait for the end of a large
            // file.
            ThrowIfCancelled(token);
            const std::size_t count = file.Read(buffer.Bytes());
            if (count == 0) {
                break;
            }
            hash.Update(buffer.Bytes().first(count));
            read += static_cast<std::int64_t>(count);
            // Adding and fetching the new sum is one atomic step, so each worker reports a total
            // that includes its own block. The file's own figure is capped, because a file that
            // grows while being read can exceed the recorded size.
            const std::int64_t done = done_ += static_cast<std::int64_t>(count);
            Report(path, done, std::min(read, entry.Size), entry.Size, finished_.load());
        }
        // The length is compared again because the file may have changed since the first look. A
        // mismatch settles the result without finishing the hash.
        return read == entry.Size && hash.FinishHex() == entry.Sha256;
    }

    // A skipped or short file counts in full towards the bytes done.
    void Finish(const std::string& path, const FileEntry& entry, std::int64_t read) {
        // For a size of 100, a file never opened adds 100, one that failed after 40 adds 60, and
        // one read in full adds nothing. Bytes beyond the recorded size are not taken back, which
        // is why Report caps the sum.
        const std::int64_t done = entry.Size > read ? done_ += entry.Size - read : done_.load();
        Report(path, done, entry.Size, entry.Size, ++finished_);
    }

    void MarkBroken(const std::string& path, const FileEntry& entry) {
        const std::lock_guard guard(lock_);
        broken_.emplace(path, entry);
    }

    void MarkUnreadable(const std::string& path, std::string_view message) {
        const std::lock_guard guard(lock_);
        // Logged under the lock so that messages from several workers do not reach the sink at the
        // same time.
        log_("repair: cannot read " + path + ": " + std::string(message));
        unreadable_.push_back(path);
    }

    void Report(const std::string& file, std::int64_t done, std::int64_t file_done,
                std::int64_t file_total, std::int32_t finished) const {
        // The sink is optional. It is called without the lock, on the worker that made the
        // progress, so calls can overlap and their sums can arrive out of order.
        if (progress_) {
            progress_(InstallProgress{InstallPhase::Checking, std::min(done, total_), total_, file,
                                      file_done, file_total, finished,
                                      static_cast<std::int32_t>(entries_.size())});
        }
    }

    PathRules::Resolver folder_;
    const ProgressSink& progress_;
    const LogSink& log_;
    std::vector<const FileMap::value_type*> entries_;
    std::int64_t total_ = 0;
    // Changed by the workers without the lock, hence atomic.
    std::atomic<std::int64_t> done_{0};
    std::atomic<std::int32_t> finished_{0};
    std::atomic<std::size_t> denied_{0};
    std::mutex lock_;  // the two lists below and the log
    std::map<std::string, FileEntry> broken_;
    std::vector<std::string> unreadable_;
};

}  // namespace

std::map<std::string, FileEntry> Installer::CheckFilesAsync(const std::string& folder,
                                                            const InstalledState& installed,
                                                            const ProgressSink& progress,
                                                            const std::stop_token& cancel) {
    static const FileMap kNoFiles;
    // Declared before the check, which holds only a reference to it.
    const LogSink log = [this](std::string_view line) { Log(line); };
    FileCheck check(folder, installed.Files ? *installed.Files : kNoFiles, progress, log);
    // Keeps the workers between 1 and 4: a parallelism of 0 gives 1, 3 stays 3 and 16 gives 4.
    check.Run(std::clamp(parallelism_, 1, kMaxCheckWorkers), cancel);
    // A stop that came as the last file was done still ends the check.
    ThrowIfCancelled(cancel);
    // Comes before the broken files are returned, so a repair does not start while part of the
    // folder is unknown.
    if (!check.Unreadable().empty()) {
        throw FilesInUseException(std::move(check.Unreadable()), check.Denied());
    }
    Log("repair: " + Decimal(static_cast<std::int64_t>(check.Count())) + " files checked, " +
        Decimal(static_cast<std::int64_t>(check.Broken().size())) + " to fetch");
    // Broken returns a reference to a member, so without the move the map would be copied.
    return std::move(check.Broken());
}

}  // namespace aw
