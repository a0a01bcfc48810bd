#include <windows.h>

#include <limits>
#include <vector>

#include "updates/platform/DiskRoom.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/WidePath.h"
#include "updates/platform/WideText.h"
#include "updates/platform/WindowsError.h"

namespace aw {

namespace {

// The nearest of `path` and its parents that exists.
std::string Existing(std::string path) {
    while (!FileSystem::EntryExists(path)) {
        const std::string parent = FileSystem::Parent(path);
        if (parent.empty() || parent == path) {
            break;
        }
        path = parent;
    }
    return path;
}

// The root of the volume that holds `wide` ("D:\", or a folder where a
// volume is mounted); the path itself when the system cannot tell.
std::wstring VolumeOf(const std::wstring& wide) {
    std::vector<wchar_t> volume(wide.size() + 2);
    if (!::GetVolumePathNameW(wide.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
        return wide;
    }
    return volume.data();
}

}  // namespace

DiskRoom DiskRoom::Of(const std::string& path) {
    const std::string existing = Existing(FileSystem::FullPath(path));
    const std::wstring wide = WidePath(existing);
    const std::wstring volume = VolumeOf(wide);
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(volume.c_str(), &available, nullptr, nullptr)) {
        WindowsError::ThrowLast(existing);
    }
    const auto limit = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    const unsigned long long free = available.QuadPart > limit ? limit : available.QuadPart;
    std::wstring shown = volume;
    constexpr std::wstring_view kVerbatim = L"\\\\?\\";
    if (std::wstring_view(shown).starts_with(kVerbatim)) {
        shown.erase(0, kVerbatim.size());
    }
    return {static_cast<std::int64_t>(free), WideText::Narrow(shown)};
}

}  // namespace aw
