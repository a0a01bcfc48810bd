/*
 * Points three of the user's shell folder values in the registry at folders under a root, and puts
 * the earlier values back on destruction. The constructor goes through kFolders, making each
 * folder, saving what Read finds and then calling Write. The destructor hands each saved value to
 * Write again, where an empty optional deletes the value. The accessors only join paths and do not
 * read the registry.
 */
#include "support/UserShellFolders.h"

#include <windows.h>

#include <stdexcept>

#include "updates/platform/FileSystem.h"
#include "updates/platform/WideText.h"

namespace aw::test {

namespace {

constexpr const wchar_t* kKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// The registry value's name and the folder under the root, per folder.
struct Folder {
    const char* Name;
    const char* Relative;
};
// The accessors pick entries by position, so Desktop, Programs and Local AppData must stay at 0, 1
// and 2.
constexpr Folder kFolders[] = {{"Desktop", "Desktop"},
                               {"Programs", "Start Menu\\Programs"},
                               {"Local AppData", "AppData\\Local"}};

std::optional<std::wstring> Read(const std::string& name) {
    wchar_t value[32768];
    DWORD size = sizeof value;
    // RRF_NOEXPAND keeps references such as %USERPROFILE% as written, so that they are restored
    // unexpanded.
    if (::RegGetValueW(HKEY_CURRENT_USER, kKey, WideText::Wide(name).c_str(),
                       RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value,
                       &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(value);
}

void Write(const std::string& name, const std::optional<std::wstring>& value) {
    const std::wstring wide_name = WideText::Wide(name);
    // The size is in bytes and counts the terminating null: 10 characters give (10 + 1) * 2 = 22.
    const LSTATUS status =
        value ? ::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, wide_name.c_str(), REG_EXPAND_SZ,
                                  value->c_str(),
                                  static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)))
              : ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, wide_name.c_str());
    // Deleting a value that is already absent counts as success.
    if (status != ERROR_SUCCESS && !(status == ERROR_FILE_NOT_FOUND && !value)) {
        throw std::runtime_error("the registry refused the shell folder " + name);
    }
}

}  // namespace

UserShellFolders::UserShellFolders(const std::string& root) : root_(FileSystem::FullPath(root)) {
    for (const Folder& folder : kFolders) {
        const std::string path = FileSystem::Join(root_, folder.Relative);
        FileSystem::CreateDirectories(path);
        // The old value must be read before Write replaces it.
        saved_.push_back({folder.Name, Read(folder.Name)});
        Write(folder.Name, WideText::Wide(path));
    }
}

UserShellFolders::~UserShellFolders() {
    for (const Saved& saved : saved_) {
        try {
            Write(saved.Name, saved.Value);
        } catch (const std::exception&) {
            // The test prefix keeps the test's folders; nothing else can be done.
        }
    }
}

std::string UserShellFolders::Desktop() const {
    return FileSystem::Join(root_, kFolders[0].Relative);
}

std::string UserShellFolders::Programs() const {
    return FileSystem::Join(root_, kFolders[1].Relative);
}

std::string UserShellFolders::LocalAppData() const {
    return FileSystem::Join(root_, kFolders[2].Relative);
}

}  // namespace aw::test
