/*
 * Narrows the clients from All() to those whose executable lies below a folder, by comparing path
 * prefixes without regard to case.
 */
#include "updates/RunningClients.h"

#include "updates/FileSystem.h"
#include "updates/Unicode.h"

namespace aw::RunningClients {

namespace {

// Ends the full path in exactly one separator, so that a folder named aw matches files under aw
// but not under a sibling aw2.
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
    return "Client { Pid = " + std::to_string(client.Pid) + ", Executable = " + client.Executable +
           " }";
}

std::vector<Client> In(const std::string& folder) {
    const std::string prefix = Prefix(folder);
    std::vector<Client> inside;
    for (Client& client : All()) {
        if (Unicode::StartsWithIgnoreCase(client.Executable, prefix)) {
            inside.push_back(std::move(client));
        }
    }
    return inside;
}

}  // namespace aw::RunningClients
