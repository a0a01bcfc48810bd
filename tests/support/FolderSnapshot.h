#pragma once

#include <map>
#include <string>

namespace aw::test {

// Every entry under `folder` with what it holds: a file's content (followed
// by " +x" when its owner may execute it), a link's "-> target", a folder's
// "<folder>". Keyed by the '/'-separated relative path; empty when `folder`
// does not exist. Throws the file system's errors.
std::map<std::string, std::string> Snapshot(const std::string& folder);

// What Snapshot shows for an executable file of `content`: the content alone
// where files have no executable bits (Windows).
std::string Executable(const std::string& content);

}  // namespace aw::test
