#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "updates/base/Bytes.h"
#include "updates/base/LogSink.h"
#include "updates/base/Streams.h"
#include "updates/format/ChannelFile.h"
#include "updates/format/DeltaManifest.h"
#include "updates/format/FileEntry.h"
#include "updates/format/FileRef.h"
#include "updates/format/InstallCounts.h"
#include "updates/format/InstallProgress.h"
#include "updates/format/InstallReport.h"
#include "updates/format/InstalledState.h"
#include "updates/format/Journal.h"
#include "updates/format/Manifest.h"
#include "updates/format/PackRef.h"
#include "updates/format/UpdatePlan.h"
#include "updates/install/PlanVerdict.h"
#include "updates/transport/IReleaseSource.h"
#include "updates/trust/Signing.h"

namespace aw {

class MappedFile;

// The Installer's settings that are not the product's to choose; tests shorten
// them.
struct InstallerOptions {
    // How long a saved update address has to deliver a valid signed channel
    // file before the built-in address serves the run.
    std::chrono::milliseconds SavedAddressLimit = std::chrono::seconds(20);
};

// The update engine bound to one release source and one platform. Each
// operation names the client folder it works on; the engine's state for that
// folder lives in the folder's ".aw". One flow at a time uses an Installer
// (the callers hold the folder lock); only its counters are shared with the
// download's workers. Folder texts in messages are the folder argument as the
// caller gave it.
class Installer {
public:
    // The progress of one download (or of repair's fetch): the caller's sink,
    // the total it expects and the bytes so far, shared by the workers.
    class Meter {
    public:
        // `progress` may be empty: samples then go nowhere.
        Meter(ProgressSink progress, std::int64_t total);
        Meter(const Meter&) = delete;
        Meter& operator=(const Meter&) = delete;

        std::int64_t Total() const noexcept { return total_; }
        // Bytes reported so far by every file; may pass Total when a resumed
        // file is counted twice.
        std::int64_t Done() const noexcept { return done_.load(); }
        // Hands the sink the final sample: Done and Total both the total, no
        // file, FileDone and FileTotal 0. Throws what the sink throws.
        void Finish() const;

        // The byte counts of one object, patch or pack as they arrive. Lives
        // on the worker that fetches it; its meter must outlive it.
        class FileBytes {
        public:
            // `label` is the sample's File: a release path, or a pack's name
            // and " pack". `total` is what is downloaded for it.
            FileBytes(Meter& meter, std::string label, std::int64_t total);
            FileBytes(const FileBytes&) = delete;
            FileBytes& operator=(const FileBytes&) = delete;

            // Adds `count` new bytes to this file and to the meter, and hands
            // the sink a sample with both sums cut to their totals. Throws
            // what the sink throws.
            void Report(std::int64_t count);
            // Report, in the form a release source takes.
            IReleaseSource::Progress AsProgress() {
                return [this](std::int64_t count) { Report(count); };
            }

        private:
            Meter& meter_;
            std::string label_;
            std::int64_t total_;
            std::atomic<std::int64_t> done_{0};
        };

    private:
        ProgressSink progress_;
        std::int64_t total_;
        std::atomic<std::int64_t> done_{0};
    };

    // `trusted_keys` none: Signing::ReleaseKeys(). `log` empty: lines are
    // dropped. `parallelism` is stored unchanged for the download. Throws
    // InvalidArgumentError when `source` is null.
    Installer(std::shared_ptr<IReleaseSource> source, std::string platform,
              std::optional<Signing::KeyTable> trusted_keys = std::nullopt, LogSink log = {},
              std::int32_t parallelism = 8, InstallerOptions options = {});
    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;

    const std::shared_ptr<IReleaseSource>& Source() const noexcept { return source_; }
    const std::string& Platform() const noexcept { return platform_; }
    const Signing::KeyTable& TrustedKeys() const noexcept { return trusted_keys_; }
    std::int32_t Parallelism() const noexcept { return parallelism_; }

    // Running totals since construction; they only grow. Bytes moved from the
    // server by pinned reads and downloads.
    std::int64_t DownloadedBytes() const noexcept { return downloaded_bytes_.load(); }
    // Files staged from a patch.
    std::int32_t Patched() const noexcept { return patched_.load(); }
    // Files staged from packs.
    std::int32_t FromPacks() const noexcept { return from_packs_.load(); }
    // The three totals, each read atomically.
    InstallCounts Counts() const noexcept { return {DownloadedBytes(), Patched(), FromPacks()}; }

    // The state folder: folder and ".aw", joined with the platform's
    // separator.
    static std::string StateFolder(std::string_view folder);
    // The state folder's entries: folder, ".aw" and the name, joined with the
    // platform's separator.
    static std::string InstalledPath(std::string_view folder);  // "installed.json"
    static std::string JournalPath(std::string_view folder);    // "journal.json"
    static std::string SkipPath(std::string_view folder);       // "skip.json"
    static std::string StagingRoot(std::string_view folder);    // "staging"
    static std::string BackupRoot(std::string_view folder);     // "backup"

    // --- State files ---

    // The folder's installed.json, or none when it does not exist. Throws
    // InvalidDataError for a file that does not parse ("not a valid
    // InstalledState: ...") or lacks a member the engine uses
    // ("<path> lacks \"files\"", also "version" and "platform"), or whose
    // version is no release version ("<path>: version \"<text>\" is not a
    // release version"), and the file system's errors.
    static std::optional<InstalledState> ReadInstalled(const std::string& folder);
    // ReadInstalled for an installed.json at `path` (a backup's copy).
    static std::optional<InstalledState> ReadInstalledFile(const std::string& path);
    // The folder's journal.json, or none when it does not exist. Throws as
    // ReadInstalled does ("not a valid Journal: ..."; "<path> lacks \"steps\"",
    // also "kind", "to", "source", "backup", "state" and the state's members
    // as "state.files" and so on).
    static std::optional<Journal> ReadJournal(const std::string& folder);
    // The versions listed in skip.json, in file order; empty when it does not
    // exist. Throws InvalidDataError ("not a valid List`1: ...") and the file
    // system's errors.
    static std::vector<std::string> ReadSkipped(const std::string& folder);
    // installed.json's Previous when it is a release version (anything else
    // would name a folder outside the backup root) and the backup of that
    // release holds its "installed.json"; otherwise none. The version a
    // Rollback restores. Throws what ReadInstalled throws.
    static std::optional<std::string> RollbackTarget(const std::string& folder);
    // Replaces the file at `path` with `bytes` so that no reader and no crash
    // sees it half-written (through path + ".new"). Throws the file system's
    // errors.
    static void WriteAtomic(const std::string& path, std::span<const std::byte> bytes);

    // True when a regular file exists at `path` with the entry's size and
    // SHA-256; a symbolic link there (on Windows any reparse point) is not
    // verified, whatever it leads to. Reads the whole file. Throws the file
    // system's errors other than a missing file.
    static bool Verified(const std::string& path, const FileEntry& entry);
    // True when anything is at `path`: a file, a folder, or a symbolic link,
    // even one whose target is missing.
    static bool Present(const std::string& path);

    // --- Journaled changes (the caller holds the folder lock unless said) ---

    // Installs the staged release of `plan` (neither up to date nor skipped)
    // from StagingRoot/<version>/files through an "update" journal; what it
    // displaces goes to BackupRoot/<installed version> ("before-install" on a
    // fresh install) with a copy of the old installed.json; then prunes the
    // backups (a refusal to delete one is logged, not thrown: see CleanUp).
    // The report's Patched, FromPacks and Downloaded are what the counters
    // gained since the plan's CountsAtCheck.
    // Every staged file is verified first, in parallel. On
    // "win-x64" every link of the release must already be in place; on other
    // platforms links are made by "link" steps. Throws InvalidOperationError
    // "<path> is not downloaded; download before applying" (the first such
    // path in ordinal order), UpdateRefusedException "<path>: symbolic
    // links are not installed on Windows", ForeignLinks::Refuse's refusal
    // of a link made since the check and, unless nothing was installed,
    // PlayerFiles::Refuse's of files of the player's that the update would
    // set aside, all before anything changes;
    // Run's AccessDeniedError before the journal is written; afterwards
    // Execute's errors and the file system's, leaving the journal for
    // Recover.
    InstallReport Apply(const std::string& folder, const UpdatePlan& plan);

    // Finishes a change that was cut off: replays journal.json from its
    // first step, in the engine's own folders of the client folder where it
    // stands now (it may have been moved since), and logs "finishing the
    // interrupted <kind> to <version>". False, with nothing logged, when
    // there is no journal. Throws what ReadJournal and Execute throw, and,
    // before anything is logged or moved, JournalFolders::Require's
    // InvalidDataError for a journal whose folders are not the ones the
    // engine makes in a client folder for its kind or whose paths break the
    // path rules, and ForeignLinks::Refuse's refusal of a link on the way to
    // a file of the journal's or the installed release; the journal then
    // stays.
    bool Recover(const std::string& folder);

    // Restores the release before the installed one from its backup through
    // a "rollback" journal and adds the installed one to skip.json; takes the
    // folder lock itself. An interrupted change is finished first; when that
    // was a rollback, it is the one asked for, and no other follows. Every
    // file of the restored release ends up as that release has it: one that
    // the backup lacks (or holds in another form), and that the folder does
    // not hold as both releases list it, is fetched as its object into the
    // backup first, with a log line. Returns the version now installed.
    // Throws the git checkout and lock refusals, InvalidOperationError
    // "<folder>: nothing is installed" (without making anything when the
    // folder has no state folder) and "<folder>: no backup of the release
    // before <version>" (also for a Previous that is no release version),
    // and, before anything changes, ForeignLinks::Refuse's refusal of a link
    // on the way to a file of either release, PlayerFiles::Refuse's of files
    // of the player's that the rollback would set aside, and the fetch's
    // errors (logged as "rollback: nothing was changed"); then what Recover,
    // ReadInstalled and Run throw.
    std::string Rollback(const std::string& folder);

    // Writes `journal` durably to journal.json (after flushing what its steps
    // will move), then Executes it. Throws InvalidArgumentError for a journal
    // without Steps or State; AccessDeniedError "<path>: this user may not
    // change it, so nothing was changed" before the journal is written when
    // the system would refuse a change that a step makes
    // (JournalAccess::Require); and the file system's and Execute's errors.
    void Run(const std::string& folder, const Journal& journal);

    // Carries out the journal's steps in order, each of which does nothing
    // when it was done before, gives every regular file of the state the
    // executable bit its entry asks for (not on "win-x64"; a seed only when
    // a step installs it), flushes them to the disk, writes skip.json
    // (when Skip is set) and installed.json, deletes what the change leaves
    // behind (an update's staged release, repair's staging folder, the
    // backup a rollback restored and what it set aside; a refusal to delete
    // is logged, see CleanUp), and deletes the journal. Throws InvalidDataError
    // "<path>: neither the new file nor the installed one is there",
    // "unknown journal step <op>" and "<path>: the link step names no
    // target", InvalidArgumentError as Run does, and the file system's
    // errors; the journal then stays. A step that gives up on an entry that
    // another program holds (IoError "<path> is in use: another program
    // holds it open") throws that message followed by "; the <kind> is not
    // finished: close that program and start the launcher again to finish
    // it".
    void Execute(const std::string& folder, const Journal& journal);

    // Deletes every folder in the backup root but `keep` (compared as full
    // paths), "repair" and the newest of the others by last-write time.
    // Nothing to do without a backup root. Throws the file system's errors.
    static void PruneBackups(const std::string& folder, const std::string& keep);

    // --- Repair ---

    // The files of `installed` (links and seeds left out) whose content no
    // longer matches their entry: missing, of another length (not read), or
    // of another SHA-256. Reads up to four files at once (the parallelism
    // clamped to 1..4) through 1 MiB buffers of a shared pool. `progress`
    // (may be empty) gets Checking samples from the workers: one at the
    // start, one per chunk read and one per file finished, Files counting
    // the finished files. A file that cannot be read for another disk or
    // access reason is logged as "repair: cannot read <path>: <message>";
    // then the check ends in FilesInUseException naming every such path.
    // Otherwise logs "repair: <n> files checked, <m> to fetch". Throws
    // OperationCancelledError, and errors other than the disk's and access
    // ones as they come.
    std::map<std::string, FileEntry> CheckFilesAsync(const std::string& folder,
                                                     const InstalledState& installed,
                                                     const ProgressSink& progress,
                                                     const std::stop_token& cancel);

    // Makes the installed files match installed.json again: takes the folder
    // lock (the caller must not hold it), finishes an interrupted change,
    // checks every file (CheckFilesAsync) and, except on "win-x64", the
    // executable bit of every file whose content matched (a wrong one is
    // set by the journal, with nothing fetched), fetches fresh copies of the broken
    // ones as objects into ".aw/staging/repair" (reading the channel file
    // first when the source is a FallbackSource still undecided) and puts
    // them and the wrong links of the release in place through a "repair"
    // journal; what they replace goes to the backup folder "repair". Returns
    // the broken paths and those of a wrong executable bit in ordinal order,
    // then the wrong links in the order of installed.json; empty when
    // everything matched, and then nothing is
    // written. `progress` (may be empty) gets the check's Checking samples,
    // then the fetch's Downloading ones. Throws the git checkout and lock
    // refusals, InvalidOperationError "<folder>: nothing is installed"
    // (without making anything when the folder has no state folder),
    // ForeignLinks::Refuse's refusal of a link on the way to an installed
    // file (before any file is read), FilesInUseException (nothing fetched
    // or changed), the fetch's errors
    // (the client folder unchanged, the staging folder left), Run's errors
    // (after its journal is written, the journal left for Recover), and
    // OperationCancelledError.
    std::vector<std::string> RepairAsync(const std::string& folder, const ProgressSink& progress,
                                         const std::stop_token& cancel);

    // --- Login values ---

    // Login::Apply, with its line handed to the log. A failure of the disk
    // (IoError, AccessDeniedError) is logged as "could not update <login.json
    // path>: <message>" instead of thrown; other errors pass.
    void UpdateLogin(const std::string& folder, const ChannelFile& channel) const;

    // --- The update check ---

    // Throws UpdateRefusedException "<folder> is a git checkout, which the
    // installer never changes" when anything named ".git" is in `folder`.
    static void RefuseGitCheckout(const std::string& folder);

    // One small server file, read whole under its size and checked against
    // its size and SHA-256; every byte read counts as downloaded. Throws
    // InvalidDataError "<path> does not match the signed release" and the
    // source's errors.
    Bytes ReadPinnedAsync(const FileRef& ref, const std::stop_token& cancel);

    // The signed and validated channel file. On an undecided FallbackSource
    // the saved address (Primary) gets the saved-address limit; when it fails
    // with a disk, network, HTTP, data, refusal or time-limit error and the
    // caller has not cancelled, the built-in address (Secondary) is read
    // instead and serves the run, and two lines are logged. The first success
    // decides the source; a failure leaves it undecided. Throws
    // UpdateRefusedException "<source>: the channel file is not signed by a
    // Ashfen Warden release key", InvalidDataError for a channel file or
    // signature file that does not parse or breaks the rules, the source's
    // errors, and OperationCancelledError.
    ChannelFile ReadChannelAsync(const std::stop_token& cancel);

    // The channel's release notes as text (bytes that are no UTF-8 become
    // U+FFFD; a byte-order mark stays), or none when the channel names none or
    // they cannot be had (disk, network, HTTP, access or data errors). Throws
    // OperationCancelledError and unexpected errors.
    std::optional<std::string> ReadNotesAsync(const ChannelFile& channel,
                                              const std::stop_token& cancel);

    // What `folder` needs to reach the channel's release; the plan's
    // CountsAtCheck are Counts() as the check begins. Writes nothing to
    // the folder but the folder itself and, once the channel names a build for
    // this platform (or the result is up to date or skipped), login.json.
    // Throws UpdateRefusedException for a git checkout, an unsigned channel
    // file, a folder of another platform ("<folder> holds a <platform> client,
    // not <platform>"), a lower serial ("the channel's serial <n> is lower than
    // the installed <m>: an old channel file") and a release without a build
    // for the platform ("release <version> has no <platform> build"), and,
    // for a plan that would change the folder, ForeignLinks::Refuse's refusal
    // of a link on the way to a file of the release or of the installed one;
    // InvalidDataError for bad release data, manifests or state files; the
    // source's and the file system's errors; OperationCancelledError.
    UpdatePlan CheckAsync(const std::string& folder, const std::stop_token& cancel);
    // CheckAsync that writes nothing at all: it creates no folder and leaves
    // login.json as it is (the next check that may write brings it up to
    // date). For a caller that has promised to change nothing and finds no
    // state folder, which taking the folder lock would make. Throws as
    // CheckAsync does.
    UpdatePlan CheckWithoutWritingAsync(const std::string& folder, const std::stop_token& cancel);

    // --- Download and staging ---

    // Stages everything `plan` (from CheckAsync on the same folder) needs in
    // ".aw/staging/<version>/files", without touching the installed files:
    // first deletes every other folder directly in the staging root, then
    // fetches the packs one after another (only when a file is missing),
    // then the files still missing, up to Parallelism() at a time, each
    // from a patch against the installed file or from its object. Files
    // already staged and verified are kept, partial downloads resumed; on
    // success the download folder is deleted and `progress` (may be empty)
    // gets a final sample. `progress` is called from the workers, several at
    // once. A failure stops the other workers; what was verified stays staged
    // and part files stay for the next attempt. Throws InvalidDataError
    // "<server path> does not match the signed release" (a download of the
    // wrong size or digest), "<path> does not match the signed release" (a
    // staged file), "<path>: the patched file does not match the signed
    // release", "pack <name>: <entry> is not a regular file", a refused pack
    // entry name and ApplyPatch's errors; DecompressionError and
    // EndOfStreamError for a damaged stream; the source's and the file
    // system's errors; OperationCancelledError.
    void DownloadAsync(const std::string& folder, const UpdatePlan& plan,
                       const ProgressSink& progress, const std::stop_token& cancel);

    // Stages the one file `path` of the release into `files_dir` (replacing
    // what is there) through `download_dir`: from a patch when `installed`
    // lists the path with a digest that the entry has a patch from and the
    // live file in `folder` still has that digest, otherwise from its
    // object. Progress goes to `meter` under the label `path`. Throws as
    // DownloadAsync does; a patch that fails stays in `download_dir`, an
    // object whose content is refused is deleted from it.
    void FetchFileAsync(const std::string& folder, const std::string& files_dir,
                        const std::string& download_dir, const std::string& path,
                        const FileEntry& entry, const std::optional<InstalledState>& installed,
                        Meter& meter, const std::stop_token& cancel);

    // Copies `source` to `target` (its folder created, a file there replaced)
    // while hashing it. Throws InvalidDataError "<path> does not match the
    // signed release" when the size or SHA-256 differs from `entry`, as soon
    // as the source runs past the size; the wrong file stays at `target`. A
    // full disk deletes the file at `target` and throws DiskFullError.
    // Throws the source's and the file system's errors, and
    // OperationCancelledError.
    static void WriteCheckedAsync(ReadableStream& source, const std::string& target,
                                  std::string_view path, const FileEntry& entry,
                                  const std::stop_token& cancel);

private:
    // WriteCheckedAsync's copy into the open `file`.
    static void CopyChecked(ReadableStream& source, WritableStream& file, std::string_view path,
                            const FileEntry& entry, const std::stop_token& cancel);
    // Whether this platform gets symbolic links and executable bits.
    bool WindowsRules() const noexcept;

    // The channel file of one source, its signature checked before it is
    // parsed.
    ChannelFile ReadChannelFromAsync(const IReleaseSource& source,
                                     const std::stop_token& cancel) const;
    // CheckAsync, creating the folder and updating login.json only when
    // `may_write`.
    UpdatePlan CheckFolderAsync(const std::string& folder, bool may_write,
                                const std::stop_token& cancel);
    // The delta from the installed release, validated.
    DeltaManifest ReadDeltaAsync(const FileRef& ref, const ChannelFile& channel,
                                 const InstalledState& installed, const std::stop_token& cancel);
    // The full manifest as parsed, not yet validated.
    Manifest ReadManifestAsync(const FileRef& ref, const std::stop_token& cancel);

    // Starts working out the verdicts on `files` (in map order) against what
    // `folder` holds, on up to Parallelism() threads apart from the caller's,
    // which meanwhile validates `files`: the looks at the disk need nothing
    // from the validation but its success, and change nothing. `files` and
    // `installed` must stay unchanged until the result is taken or dropped.
    // The result throws what the first failing look, in map order, threw,
    // else ForeignLinks::Refuse's refusal of a place on the way to a path of
    // `files` or `installed`.
    std::future<std::vector<PlanVerdict>> StartJudging(
        const std::string& folder, const FileMap& files,
        const std::optional<InstalledState>& installed) const;
    // The plan for reaching `files` (validated) by their verdicts, of a
    // check that began at `counts`.
    static UpdatePlan Plan(ChannelFile channel, std::optional<InstalledState> installed,
                           FileMap files, std::vector<PackRef> packs,
                           const std::vector<PlanVerdict>& verdicts, InstallCounts counts);
    // The plan of a folder that needs nothing: up to date, or skipped.
    static UpdatePlan Done(ChannelFile channel, std::optional<InstalledState> installed,
                           bool up_to_date, InstallCounts counts);
    // Downloads one pack into `download_dir` (kept there), verified whole,
    // and stages every entry of it that `to_fetch` names. Returns their
    // names (views of `to_fetch`'s keys).
    std::unordered_set<std::string_view> FetchPackAsync(
        const PackRef& pack, const std::string& files_dir, const std::string& download_dir,
        const std::map<std::string, FileEntry>& to_fetch, Meter& meter,
        const std::stop_token& cancel);
    // The bytes that staging `items` (and `packs`, when any item is left)
    // takes on its disk at its peak: every staged file, the packs, and the
    // largest objects or patches the workers hold at once, less what earlier
    // attempts left in `download_dir`, and room for the state files.
    std::int64_t RoomNeeded(
        const std::string& folder, const std::string& download_dir,
        const std::vector<const std::pair<const std::string, FileEntry>*>& items,
        const std::vector<PackRef>& packs, const std::optional<InstalledState>& installed) const;
    // Throws UpdateRefusedException "not enough room on <disk>: the update
    // needs <bytes> and <bytes> is free; free up <bytes> and try again" when
    // the file system of `stage` has less room than `needed`.
    static void RequireRoom(const std::string& stage, std::int64_t needed);
    // Runs `fetch`; when the disk fills up on the way, deletes the partial
    // downloads in `download_dir` and throws DiskFullError: the disk's own
    // message, then "; not enough room on <disk>: ..." with `needed()` then.
    static void GivingBackRoom(const std::string& stage, const std::string& download_dir,
                               const std::function<std::int64_t()>& needed,
                               const std::function<void()>& fetch);
    // Fetches the objects of `entries` into `files_dir` through
    // `download_dir` (both created), no patch taken: repair's fetch of the
    // broken files, and a rollback's of what its backup lacks. An undecided
    // FallbackSource is decided by a channel read first.
    void FetchObjectsAsync(const std::string& folder, const std::string& files_dir,
                           const std::string& download_dir,
                           const std::map<std::string, FileEntry>& entries,
                           const ProgressSink& progress, const std::stop_token& cancel);
    // Fetches the files of `version` that a rollback restores from the
    // backup `source` but that it lacks, into `source`, logging that it does
    // and, when that fails, that nothing was changed.
    void FetchIntoBackup(const std::string& folder, const std::string& source,
                         const std::string& version,
                         const std::map<std::string, FileEntry>& entries);
    // Throws InvalidOperationError "<folder>: nothing is installed" when
    // `folder` has no state folder, before a lock would make one: a rollback
    // or repair of a mistyped folder makes nothing where nothing was.
    static void RequireStateFolder(const std::string& folder);
    // FetchFileAsync for each of `items`, up to Parallelism() at a time,
    // taking them in order as workers become free; the entries of one
    // content go to one worker, one after the other, as they share their
    // names in the download folder. The first failure stops the others.
    void FetchFilesAsync(const std::string& folder, const std::string& files_dir,
                         const std::string& download_dir,
                         const std::vector<const std::pair<const std::string, FileEntry>*>& items,
                         const std::optional<InstalledState>& installed, Meter& meter,
                         const std::stop_token& cancel);
    // The entries of `to_fetch` whose staged copy under `files_dir` is not
    // Verified, in their order; checked on up to Parallelism() threads.
    std::vector<const std::pair<const std::string, FileEntry>*> Missing(
        const std::string& files_dir, const std::map<std::string, FileEntry>& to_fetch,
        const std::stop_token& cancel) const;
    // The patch road of FetchFileAsync; false when the live file is not the
    // installed one, or the patch cannot be applied here (the live file
    // unreadable to this user, no memory for it: logged), and the object
    // must be fetched instead.
    bool FetchPatchedAsync(const std::string& live, const std::string& staged,
                           const std::string& download_dir, const std::string& path,
                           const FileEntry& entry, const FileEntry& old, std::int64_t patch_size,
                           Meter& meter, const std::stop_token& cancel);
    // Writes the file rebuilt from `old_file` and the patch at `patch_file`
    // to `staged`, checked against `entry`; a failure leaves no file there.
    // Throws InvalidDataError "<path>: the patched file does not match the
    // signed release", the decoder's errors and std::bad_alloc.
    static void WritePatchedAsync(const MappedFile& old_file, const std::string& patch_file,
                                  const std::string& staged, const std::string& path,
                                  const FileEntry& entry, const std::stop_token& cancel);
    // Logs why the patch road is not taken for `path`; false, for the object
    // road.
    bool WithoutPatch(std::string_view path, std::string_view reason) const;
    // The object road of FetchFileAsync.
    void FetchObjectAsync(const std::string& staged, const std::string& download_dir,
                          const std::string& path, const FileEntry& entry, Meter& meter,
                          const std::stop_token& cancel);
    // Downloads `server_path` to `target` through target + ".part", resuming
    // it; a complete target (size, and digest when given) is reused. Counts
    // the bytes fetched as downloaded. Throws InvalidDataError "<server path>
    // does not match the signed release" (the part deleted) and the source's
    // errors.
    void DownloadPinnedAsync(std::string_view server_path, const std::string& target,
                             std::int64_t size, const std::optional<std::string>& sha256,
                             Meter::FileBytes& progress, const std::stop_token& cancel);
    // Recover, giving the journal it finished (none when there was none).
    std::optional<Journal> FinishInterrupted(const std::string& folder);
    // Runs `clean_up`, which deletes what a change left behind once its
    // release is in place. A refusal of the disk (IoError, AccessDeniedError)
    // is logged as "could not clean up, left for later: <message>" instead
    // of thrown; what remains goes at the next download's clean-up or the
    // next pruning. Other errors pass.
    void CleanUp(const std::function<void()>& clean_up) const;
    void Log(std::string_view line) const;

    std::shared_ptr<IReleaseSource> source_;
    std::string platform_;
    Signing::KeyTable trusted_keys_;
    LogSink log_;
    std::int32_t parallelism_;
    InstallerOptions options_;
    std::atomic<std::int64_t> downloaded_bytes_{0};
    std::atomic<std::int32_t> patched_{0};
    std::atomic<std::int32_t> from_packs_{0};
};

}  // namespace aw
