#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "updates/format/FileEntry.h"
#include "updates/format/JournalStep.h"
#include "updates/trust/PathRules.h"

// What a journal's steps find on their way to a path, shared by the steps
// themselves and the check that runs before a journal is written.
namespace aw::JournalPaths {

// True when a real folder is at the full path `full`: not a link to one.
bool IsFolder(const std::string& full);

// True when every folder above the release path `path` in `folder` that
// exists is a real folder, so that nothing reached through it belongs to
// another path.
bool UnderFolders(const PathRules::Resolver& folder, std::string_view path);

// Every folder that holds a file of `files`, as a release path.
std::unordered_set<std::string> FoldersOf(const FileMap& files);

// The paths of the steps of `steps` whose operation is `op`: what the
// "install" steps put in place, what the "backup" steps set aside.
std::unordered_set<std::string> PathsOf(const std::vector<JournalStep>& steps, std::string_view op);

// Whether a journal gives the file of `path` the executable bit of `entry`:
// every file of the release but its links, and a seed (the player's once it
// exists) only when one of `installs` puts it in place.
bool Marked(const std::string& path, const FileEntry& entry,
            const std::unordered_set<std::string>& installs);

// True when a regular file, not a link, is at the full path `full` and its
// executable bit is not `executable`; never where files have no such bit.
bool MarkDiffers(const std::string& full, bool executable);

}  // namespace aw::JournalPaths
