#include "updates/trust/LinkTargets.h"

#include <deque>
#include <vector>

#include "updates/base/Unicode.h"

namespace aw {

namespace {

// The most links one lookup follows, as a file system gives up on a loop.
constexpr int kMaxHops = 40;

std::vector<std::string> Segments(std::string_view text) {
    std::vector<std::string> segments;
    for (;;) {
        const std::size_t slash = text.find('/');
        segments.emplace_back(text.substr(0, slash));
        if (slash == std::string_view::npos) {
            return segments;
        }
        text.remove_prefix(slash + 1);
    }
}

std::string Joined(const std::vector<std::string>& segments) {
    std::string path;
    for (const std::string& segment : segments) {
        if (!path.empty()) {
            path += '/';
        }
        path += segment;
    }
    return path;
}

}  // namespace

LinkTargets::LinkTargets(const FileMap& files) {
    for (const auto& [path, entry] : files) {
        if (entry.Link) {
            targets_.emplace(Unicode::CaseKey(path), *entry.Link);
        }
    }
}

bool LinkTargets::Escapes(std::string_view path) const {
    const auto own = targets_.find(Unicode::CaseKey(path));
    if (own == targets_.end()) {
        return false;
    }
    // The folders walked so far below the release root, and what is left to walk.
    std::vector<std::string> folder = Segments(path);
    folder.pop_back();
    std::deque<std::string> pending;
    for (std::string& segment : Segments(own->second)) {
        pending.push_back(std::move(segment));
    }
    int hops = 0;
    while (!pending.empty()) {
        std::string segment = std::move(pending.front());
        pending.pop_front();
        if (segment.empty() || segment == ".") {
            continue;
        }
        if (segment == "..") {
            if (folder.empty()) {
                return true;
            }
            folder.pop_back();
            continue;
        }
        folder.push_back(std::move(segment));
        const auto link = targets_.find(Unicode::CaseKey(Joined(folder)));
        if (link == targets_.end()) {
            continue;
        }
        if (++hops > kMaxHops) {
            return false;
        }
        // The link stands for its target, which counts from the link's folder.
        folder.pop_back();
        const std::vector<std::string> target = Segments(link->second);
        pending.insert(pending.begin(), target.begin(), target.end());
    }
    return false;
}

}  // namespace aw
