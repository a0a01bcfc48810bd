#pragma once

#include <optional>
#include <string>
#include <vector>

namespace aw::test {

// Gives the current Windows user a profile of the test's own for the
// object's lifetime: the Desktop, the Start menu's Programs and the local
// application data folders are made under `root` and named in the user's
// "User Shell Folders" registry values, which the system's known-folder lookup
// reads (for child processes too); the old values come back when the object
// goes. Throws std::runtime_error when the registry refuses.
class UserShellFolders {
public:
    explicit UserShellFolders(const std::string& root);
    ~UserShellFolders();
    UserShellFolders(const UserShellFolders&) = delete;
    UserShellFolders& operator=(const UserShellFolders&) = delete;

    std::string Desktop() const;
    std::string Programs() const;
    std::string LocalAppData() const;

private:
    struct Saved {
        std::string Name;
        std::optional<std::wstring> Value;
    };
    std::string root_;
    std::vector<Saved> saved_;
};

}  // namespace aw::test
