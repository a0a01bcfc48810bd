#pragma once

#include <optional>
#include <string>
#include <utility>

// A file system mounted on a folder for one test, as a player mounts a
// second disk inside a folder. Needs the superuser (which tests run as);
// where the system refuses, the test skips with the reason. POSIX only.
namespace aw::test {

class ScopedMount {
public:
    // A fresh, empty tmpfs on the existing folder `path`.
    static ScopedMount Tmpfs(const std::string& path);
    // The existing folder `source` mounted again on the existing folder
    // `path`: the same file system, so the device number is the same.
    static ScopedMount Bind(const std::string& source, const std::string& path);

    ScopedMount(ScopedMount&& other) noexcept;
    ScopedMount& operator=(ScopedMount&&) = delete;
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;
    // Unmounts, detached so that an open handle does not keep it; a test that
    // failed half-way leaves no mount behind.
    ~ScopedMount();

    // Why the system refused the mount, for a skip; none when mounted.
    const std::optional<std::string>& Refused() const noexcept { return refused_; }

private:
    ScopedMount(std::string path, std::optional<std::string> refused)
        : path_(std::move(path)), refused_(std::move(refused)) {}

    std::string path_;  // empty once moved from or not mounted
    std::optional<std::string> refused_;
};

}  // namespace aw::test
