#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The processes that run from inside a client folder. Free of shared state:
// every function may run on any thread.
namespace aw::RunningClients {

// One running process.
struct Client {
    std::int32_t Pid = 0;
    // The full path of the process's executable as the system reports it (on
    // Linux a replaced executable ends in " (deleted)").
    std::string Executable;

    bool operator==(const Client&) const = default;
};

// "Client { Pid = 12, Executable = /games/client/ashfenwarden }".
std::string ToString(const Client& client);

// Every process of the machine whose executable path can be read, in the
// order in which the system lists them. A process that cannot be inspected
// (another user's, one that ended meanwhile) is left out without an error;
// a path of any length the system allows is read. Throws IoError when the
// list itself cannot be read.
std::vector<Client> All();

// The processes of All() whose executable lies inside `folder`: its path
// starts, ignoring case, with the full path of `folder` followed by one
// directory separator, so a trailing separator on `folder` changes nothing and
// a sibling folder whose name merely begins with the folder's never matches.
// A folder reached through a symbolic link also matches under the path it
// resolves to. Throws what All and FileSystem::FullPath throw.
std::vector<Client> In(const std::string& folder);

}  // namespace aw::RunningClients
