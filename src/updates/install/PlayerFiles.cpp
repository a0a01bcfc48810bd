/*
 * Plays the journal's steps against the folder without changing it and collects the files that
 * would go aside although the installed release does not list them. InTheWay feeds all steps to
 * one Search, whose sets carry over from step to step, and Refuse turns a non-empty result into
 * the exception. It has to run before the journal does, because it judges the folder as it stands
 * on disk.
 */
#include "updates/install/PlayerFiles.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"
#include "updates/install/Installer.h"
#include "updates/install/JournalPaths.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/PathRules.h"

namespace aw::PlayerFiles {

namespace {

constexpr std::size_t kPathsNamed = 3;

// What the journal's steps would set aside, looked at the way they look.
class Search {
public:
    Search(const std::string& folder, const FileMap& installed, const FileMap& next, bool fold_case)
        : in_folder_(folder), fold_case_(fold_case), next_folders_(JournalPaths::FoldersOf(next)) {
        // Both sides of the later lookup go through Key. With fold_case, an installed file whose
        // name on disk differs only in case would otherwise count as the player's.
        for (const auto& [path, entry] : installed) {
            listed_.insert(Key(path));
        }
    }

    // A "backup" step concerns its own path alone, while other steps also clear whatever blocks
    // the way down to theirs. Each step sees the present disk, not what earlier steps would have
    // left.
    void Step(const JournalStep& step) {
        const std::string target = in_folder_.Resolve(step.Path);
        if (step.Op == "backup") {
            // A folder that the next release keeps stays; nothing goes
            // aside through a file or a link above.
            if (!(next_folders_.contains(step.Path) && JournalPaths::IsFolder(target)) &&
                JournalPaths::UnderFolders(in_folder_, step.Path)) {
                SetAside(step.Path, target);
            }
            return;
        }
        // A link that already has the wanted target needs no change, so nothing is in its way. The
        // folders above are checked first, because reading below a link would judge some other
        // place.
        if (step.Op == "link" && JournalPaths::UnderFolders(in_folder_, step.Path) &&
            FileSystem::ReadLink(target) == step.Link) {
            return;
        }
        // An "install" or "link" step first clears the way down to its path.
        for (std::size_t slash = step.Path.find('/'); slash != std::string::npos;
             slash = step.Path.find('/', slash + 1)) {
            // For "data/maps/a.bin" this tests "data" and then "data/maps"; the full path is left
            // to the call after the loop.
            const std::string above = step.Path.substr(0, slash);
            if (!RealFolder(above)) {
                SetAside(above, in_folder_.Resolve(above));
                return;  // nothing stands below a file
            }
        }
        SetAside(step.Path, target);
    }

    const std::set<std::string>& Found() const noexcept { return found_; }

private:
    // What goes aside from `path`: the entry itself, or everything inside a
    // real folder.
    void SetAside(const std::string& path, const std::string& full) {
        // The order matters: a path is marked as seen only when something stands there. A path met
        // twice, as by a "backup" and then an "install" step, ends here the second time.
        if (!Installer::Present(full) || !seen_.insert(path).second) {
            return;
        }
        if (!JournalPaths::IsFolder(full)) {
            Note(path);
            return;
        }
        // An empty folder holds no file to lose and so adds nothing. Files of the installed
        // release inside are dropped one by one in Note.
        for (const std::string& name : FileSystem::ListEntries(full)) {
            SetAside(path + "/" + name, FileSystem::ListedPath(full, name));
        }
    }

    void Note(const std::string& path) {
        if (!listed_.contains(Key(path))) {
            // Keeps the path as spelled, not its key, since it ends up in the message to the
            // player.
            found_.insert(path);
        }
    }

    bool RealFolder(const std::string& path) {
        // The false is a placeholder until the disk is looked at. Many files below one folder thus
        // cost a single look at it.
        const auto [place, fresh] = folders_.try_emplace(path, false);
        if (fresh) {
            const std::string full = in_folder_.Resolve(path);
            // A missing folder counts as real because there is nothing to clear away.
            place->second = !Installer::Present(full) || JournalPaths::IsFolder(full);
        }
        return place->second;
    }

    std::string Key(std::string_view path) const {
        return fold_case_ ? Unicode::CaseKey(path) : std::string(path);
    }

    PathRules::Resolver in_folder_;
    bool fold_case_;
    // Matched by exact spelling even with fold_case, unlike listed_.
    std::unordered_set<std::string> next_folders_;
    std::unordered_set<std::string> listed_;
    // Places above a step's path: a real folder, or nothing (true).
    std::unordered_map<std::string, bool> folders_;
    std::unordered_set<std::string> seen_;
    // An ordered set, which gives InTheWay its ordinal order without a sort.
    std::set<std::string> found_;
};

}  // namespace

std::vector<std::string> InTheWay(const std::string& folder, const std::vector<JournalStep>& steps,
                                  const FileMap& installed, const FileMap& next, bool fold_case) {
    Search search(folder, installed, next, fold_case);
    for (const JournalStep& step : steps) {
        search.Step(step);
    }
    return {search.Found().begin(), search.Found().end()};
}

void Refuse(const std::string& folder, const std::vector<JournalStep>& steps,
            const FileMap& installed, const FileMap& next, bool fold_case, std::string_view version,
            std::string_view again) {
    const std::vector<std::string> found = InTheWay(folder, steps, installed, next, fold_case);
    if (found.empty()) {
        return;
    }
    std::string paths;
    // Five files found give three names and the ellipsis; exactly three give the names alone.
    for (std::size_t i = 0; i < found.size() && i < kPathsNamed; ++i) {
        std::string path = Unicode::Printable(found[i]);
        std::ranges::replace(path, '/', FileSystem::Separator());
        paths += (i > 0 ? ", " : "") + path;
    }
    if (found.size() > kPathsNamed) {
        paths += ", \u2026";
    }
    throw UpdateRefusedException(folder + ": release " + std::string(version) +
                                 " needs the place of files of your own: " + paths +
                                 "; move them out of the client folder, then " +
                                 std::string(again) + " again");
}

}  // namespace aw::PlayerFiles
