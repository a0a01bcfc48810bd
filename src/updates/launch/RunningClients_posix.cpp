#include "updates/launch/RunningClients.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <optional>
#include <string_view>

#include "updates/platform/FileSystem.h"

namespace aw::RunningClients {

namespace {

std::optional<std::int32_t> ProcessId(std::string_view name) {
    std::int32_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

// The target of /proc/<pid>/exe, or none for a process without one (a kernel
// thread, a zombie), one of another user, one that is gone, or a path that the
// kernel cannot give whole (it gives at most a page).
std::optional<std::string> ImagePath(std::string_view pid) {
    const std::string link = "/proc/" + std::string(pid) + "/exe";
    std::array<char, 4096> buffer;
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) == buffer.size()) {
        return std::nullopt;
    }
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace

std::vector<Client> All() {
    std::vector<Client> clients;
    for (const std::string& name : FileSystem::ListDirectories("/proc")) {
        const std::optional<std::int32_t> pid = ProcessId(name);
        if (!pid) {
            continue;
        }
        if (std::optional<std::string> path = ImagePath(name)) {
            clients.push_back(Client{*pid, std::move(*path)});
        }
    }
    return clients;
}

}  // namespace aw::RunningClients
