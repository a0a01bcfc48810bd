#include "updates/install/ForeignLinks.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/PathRules.h"

namespace aw::ForeignLinks {

namespace {

// What one place on the way to the releases' paths turned out to be.
enum class Seen : std::uint8_t {
    Link,      // the end of the way: what lies below belongs to the link
    NoLink,    // not a link, and not yet asked whether a folder
    Folder,    // a real folder: what lies below it is looked at too
    NoFolder,  // nothing, or a file: nothing below to look at
};

// The walk over every path of the releases, each place looked at once.
class Walk {
public:
    Walk(const std::string& folder, std::initializer_list<const FileMap*> releases, bool fold_case)
        : in_folder_(folder), fold_case_(fold_case) {
        for (const FileMap* files : releases) {
            if (files == nullptr) {
                continue;
            }
            for (const auto& [path, entry] : *files) {
                if (entry.Link) {
                    own_links_.insert(Key(path));
                }
            }
        }
    }

    void Follow(const std::string& path) {
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            if (!Folder(path.substr(0, slash))) {
                return;
            }
        }
        Look(path);
    }

    // The release paths of the links found, in ordinal order.
    const std::set<std::string>& Found() const noexcept { return found_; }

private:
    // Whether the place of `path` is a real folder to walk down through.
    bool Folder(const std::string& path) {
        Seen& seen = Look(path);
        if (seen == Seen::NoLink) {
            seen = FileSystem::DirectoryExists(in_folder_.Resolve(path)) ? Seen::Folder
                                                                         : Seen::NoFolder;
        }
        return seen == Seen::Folder;
    }

    // Whether the place of `path` is a link, noting a foreign one.
    Seen& Look(const std::string& path) {
        const auto [place, fresh] = seen_.try_emplace(path, Seen::NoLink);
        if (fresh && FileSystem::ReadLink(in_folder_.Resolve(path))) {
            place->second = Seen::Link;
            if (!own_links_.contains(Key(path))) {
                found_.insert(path);
            }
        }
        return place->second;
    }

    std::string Key(std::string_view path) const {
        return fold_case_ ? Unicode::CaseKey(path) : std::string(path);
    }

    PathRules::Resolver in_folder_;
    bool fold_case_;
    std::unordered_set<std::string> own_links_;
    std::unordered_map<std::string, Seen> seen_;
    std::set<std::string> found_;
};

// Where the link at release path `path` is, as the player knows the folder.
std::string Place(const std::string& folder, std::string path) {
    std::ranges::replace(path, '/', FileSystem::Separator());
    return FileSystem::Join(folder, Unicode::Printable(path));
}

}  // namespace

void Refuse(const std::string& folder, std::initializer_list<const FileMap*> releases,
            bool fold_case) {
    Walk walk(folder, releases, fold_case);
    for (const FileMap* files : releases) {
        if (files == nullptr) {
            continue;
        }
        for (const auto& item : *files) {
            walk.Follow(item.first);
        }
    }
    if (walk.Found().empty()) {
        return;
    }
    throw UpdateRefusedException(Place(folder, *walk.Found().begin()) +
                                 " is a link, which the installer never changes files through: "
                                 "replace it with what it leads to, or link the whole install "
                                 "folder instead");
}

}  // namespace aw::ForeignLinks
