#include "updates/platform/UserFolders.h"

#include <shlobj.h>
#include <windows.h>

#include <memory>

#include "updates/platform/WideText.h"
#include "updates/platform/WindowsError.h"

namespace aw::UserFolders {

namespace {

struct TaskMemoryDeleter {
    void operator()(wchar_t* text) const noexcept { ::CoTaskMemFree(text); }
};

// The path of a known folder of the current user.
std::string KnownFolder(REFKNOWNFOLDERID id, std::string_view name) {
    wchar_t* raw = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
    // The path is the caller's to free even when the call fails.
    const std::unique_ptr<wchar_t, TaskMemoryDeleter> path(raw);
    if (FAILED(result)) {
        WindowsError::Throw(HRESULT_CODE(result), name);
    }
    return WideText::Narrow(path.get());
}

}  // namespace

std::string Home() {
    return KnownFolder(FOLDERID_Profile, "FOLDERID_Profile");
}

std::string LocalApplicationData() {
    return KnownFolder(FOLDERID_LocalAppData, "FOLDERID_LocalAppData");
}

}  // namespace aw::UserFolders
