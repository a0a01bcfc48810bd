#include "updates/launch/RunningClients.h"

#include <algorithm>

#include "updates/base/RecordText.h"
#include "updates/base/Unicode.h"
#include "updates/platform/FileSystem.h"

namespace aw::RunningClients {

namespace {

std::string Prefix(const std::string& folder) {
    std::string prefix = FileSystem::FullPath(folder);
    while (!prefix.empty() && (prefix.back() == FileSystem::Separator() || prefix.back() == '/')) {
        prefix.pop_back();
    }
    prefix += FileSystem::Separator();
    return prefix;
}

}  // namespace

std::string ToString(const Client& client) {
    return RecordText("Client").Add("Pid", client.Pid).Add("Executable", client.Executable).Take();
}

std::vector<Client> In(const std::string& folder) {
    // The system reports an executable's path with its symbolic links
    // resolved, so a folder reached through a link is also looked for under
    // the path it resolves to.
    std::vector<std::string> prefixes{Prefix(folder)};
    if (const std::optional<std::string> resolved = FileSystem::ResolvedPath(folder)) {
        prefixes.push_back(Prefix(*resolved));
    }
    std::vector<Client> inside;
    for (Client& client : All()) {
        if (std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
                return Unicode::StartsWithIgnoreCase(client.Executable, prefix);
            })) {
            inside.push_back(std::move(client));
        }
    }
    return inside;
}

}  // namespace aw::RunningClients
