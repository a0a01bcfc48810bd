#include "updates/install/FolderScan.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "updates/base/Parallel.h"
#include "updates/base/Unicode.h"
#include "updates/trust/PathRules.h"

namespace aw {

namespace {

// Paths looked at by one worker at a time: enough to keep the folders they
// share open between them, few enough to spread a small release.
constexpr std::size_t kPathsPerBlock = 512;

// The releases' own links, which the journal makes, replaces and sets aside.
class OwnLinks {
public:
    OwnLinks(std::initializer_list<const FileMap*> releases, bool fold_case)
        : fold_case_(fold_case) {
        for (const FileMap* files : releases) {
            if (files == nullptr) {
                continue;
            }
            for (const auto& [path, entry] : *files) {
                if (entry.Link) {
                    keys_.insert(Key(path));
                }
            }
        }
    }

    bool Contains(std::string_view path) const { return keys_.contains(Key(path)); }

private:
    std::string Key(std::string_view path) const {
        return fold_case_ ? Unicode::CaseKey(path) : std::string(path);
    }

    bool fold_case_;
    std::unordered_set<std::string> keys_;
};

// One worker's walk down to a run of paths, keeping open the folders of the
// last path it followed: paths in a release come grouped by folder.
class Cursor {
public:
    Cursor(const std::string& folder, const OwnLinks& own)
        : root_(FolderEntries::Open(folder)), own_(own) {}

    // What lies at `path`, noting a foreign place on the way or at it.
    std::optional<EntryStatus> Follow(std::string_view path) {
        PathRules::Check(path);
        if (!stop_.empty() && path.starts_with(stop_)) {
            return behind_stop_;
        }
        std::size_t depth = 0;
        std::size_t start = 0;
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
             start = slash + 1, slash = path.find('/', start), ++depth) {
            const std::string_view name = path.substr(start, slash - start);
            if (depth < open_.size() && open_[depth].first == name) {
                continue;
            }
            Close(depth);
            const EntryStatus status = Deepest().Look(name);
            if (status.Kind != EntryKind::Folder || status.OtherFileSystem) {
                Stop(path.substr(0, slash), status);
                return behind_stop_;
            }
            open_.emplace_back(std::string(name), Deepest().Enter(name));
        }
        Close(depth);
        const EntryStatus status = Deepest().Look(path.substr(start));
        Note(path, status);
        return status;
    }

    std::map<std::string, FolderScan::Foreign>& Found() noexcept { return found_; }

private:
    // Closes the folders entered below `depth` levels.
    void Close(std::size_t depth) {
        while (open_.size() > depth) {
            open_.pop_back();
        }
    }

    const FolderEntries& Deepest() const { return open_.empty() ? root_ : open_.back().second; }

    // Nothing below the folder `place`, which is `status`, is looked at: a
    // link or another file system holds what is behind it, and behind what
    // is no folder there is nothing.
    void Stop(std::string_view place, const EntryStatus& status) {
        Note(place, status);
        stop_ = std::string(place) + '/';
        behind_stop_.reset();
        if (status.Kind != EntryKind::Link && !status.OtherFileSystem) {
            behind_stop_ = EntryStatus{};
        }
    }

    void Note(std::string_view place, const EntryStatus& status) {
        if (status.OtherFileSystem) {
            found_.emplace(place, FolderScan::Foreign::OtherFileSystem);
        } else if (status.Kind == EntryKind::Link && !own_.Contains(place)) {
            found_.emplace(place, FolderScan::Foreign::Link);
        }
    }

    FolderEntries root_;
    const OwnLinks& own_;
    std::vector<std::pair<std::string, FolderEntries>> open_;
    std::string stop_;  // a folder's path and '/', or empty
    std::optional<EntryStatus> behind_stop_;
    std::map<std::string, FolderScan::Foreign> found_;
};

// Every path of the releases once: the first release's in full, then each
// other's that no release before it holds.
std::vector<std::string_view> PathsOf(std::initializer_list<const FileMap*> releases) {
    std::vector<std::string_view> paths;
    std::vector<const FileMap*> before;
    for (const FileMap* files : releases) {
        if (files == nullptr) {
            continue;
        }
        paths.reserve(paths.size() + files->size());
        for (const auto& item : *files) {
            if (std::ranges::none_of(before, [&](const FileMap* earlier) {
                    return earlier->contains(item.first);
                })) {
                paths.emplace_back(item.first);
            }
        }
        before.push_back(files);
    }
    return paths;
}

}  // namespace

FolderScan::FolderScan(const std::string& folder, std::initializer_list<const FileMap*> releases,
                       bool fold_case, std::int32_t workers) {
    const OwnLinks own(releases, fold_case);
    const std::vector<std::string_view> paths = PathsOf(releases);
    const auto first = std::ranges::find_if(releases, [](const FileMap* files) { return files; });
    seen_.resize(first == releases.end() ? 0 : (*first)->size());
    const std::size_t blocks = (paths.size() + kPathsPerBlock - 1) / kPathsPerBlock;
    std::vector<std::map<std::string, Foreign>> found(blocks);
    std::vector<std::exception_ptr> failures(blocks);
    // No stop token: each look is quick, and the scan's callers hold none.
    Parallel::ForEach(blocks, workers, {}, [&](std::size_t block, const std::stop_token&) {
        try {
            Cursor cursor(folder, own);
            const std::size_t end = std::min(paths.size(), (block + 1) * kPathsPerBlock);
            for (std::size_t index = block * kPathsPerBlock; index < end; ++index) {
                std::optional<EntryStatus> status = cursor.Follow(paths[index]);
                if (index < seen_.size()) {
                    seen_[index] = std::move(status);
                }
            }
            found[block] = std::move(cursor.Found());
        } catch (...) {
            failures[block] = std::current_exception();
        }
    });
    for (std::size_t block = 0; block < blocks; ++block) {
        if (failures[block]) {
            std::rethrow_exception(failures[block]);
        }
        found_.merge(found[block]);
    }
}

}  // namespace aw
