#include <shlobj.h>
#include <windows.h>

#include <memory>
#include <vector>

#include "app/Headless.h"
#include "app/Setup.h"
#include "app/Shortcut.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/WideText.h"

namespace aw::Setup {

namespace {

struct TaskMemoryDeleter {
    void operator()(wchar_t* text) const noexcept { ::CoTaskMemFree(text); }
};

// A known folder of the current user; none when the system has none for
// this user, which skips that link.
std::optional<std::string> KnownFolder(REFKNOWNFOLDERID id) {
    wchar_t* raw = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
    // The path is the caller's to free even when the call fails.
    const std::unique_ptr<wchar_t, TaskMemoryDeleter> path(raw);
    if (FAILED(result) || path == nullptr || *path == L'\0') {
        return std::nullopt;
    }
    return WideText::Narrow(path.get());
}

}  // namespace

void MakeLinks(const std::string& exe, const std::optional<std::string>& shortcuts) {
    const std::vector<std::optional<std::string>> folders =
        shortcuts
            ? std::vector<std::optional<std::string>>{FileSystem::Join(*shortcuts, "Desktop"),
                                                      FileSystem::Join(*shortcuts, "Programs")}
            : std::vector{KnownFolder(FOLDERID_Desktop), KnownFolder(FOLDERID_Programs)};
    for (const std::optional<std::string>& folder : folders) {
        if (!folder) {
            continue;
        }
        FileSystem::CreateDirectories(*folder);
        const std::string link = FileSystem::Join(*folder, "Ashfen Warden.lnk");
        Shortcut::Save(link, exe);
        Headless::Say("shortcut: " + link);
    }
}

}  // namespace aw::Setup
