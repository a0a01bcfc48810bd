#include "updates/platform/FileSystem.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "updates/base/Errors.h"
#include "updates/platform/File.h"

namespace aw::FileSystem {

namespace {

template <class Action>
bool Try(Action&& action) {
    try {
        action();
        return true;
    } catch (const IoError&) {
    } catch (const AccessDeniedError&) {
    }
    return false;
}

}  // namespace

Bytes ReadAllBytes(const std::string& path) {
    File file = File::OpenRead(path);
    Bytes data(static_cast<std::size_t>(file.Length()));
    std::size_t filled = 0;
    while (filled < data.size()) {
        const std::size_t count = file.Read(std::span(data).subspan(filled));
        if (count == 0) {
            data.resize(filled);  // it shrank since its length was taken
            return data;
        }
        filled += count;
    }
    // It may also have grown. A read into a small buffer tells, so that a
    // file of the length taken is never moved to a larger one.
    std::array<std::byte, 4096> more{};
    for (;;) {
        const std::size_t count = file.Read(more);
        if (count == 0) {
            return data;
        }
        data.insert(data.end(), more.begin(), more.begin() + static_cast<std::ptrdiff_t>(count));
    }
}

void WriteAllBytes(const std::string& path, std::span<const std::byte> data,
                   const std::stop_token& cancel) {
    File file = File::CreateFresh(path, FileAccess::Default, cancel);
    file.Write(data);
    file.Close();
}

void ReplaceDurably(const std::string& path, std::span<const std::byte> data, FileAccess access) {
    const std::string fresh = path + ".new";
    std::optional<File> file(File::CreateFresh(fresh, access));
    try {
        file->Write(data);
        file->Sync();
        file->Close();
        Move(fresh, path, true);
    } catch (...) {
        // Closed first: Windows keeps the name of a deleted file until its
        // last handle goes.
        file.reset();
        TryRemoveFile(fresh);
        throw;
    }
    SyncDirectory(Parent(FullPath(path)));
}

bool TryRemoveFile(const std::string& path) {
    return Try([&] { RemoveFile(path); });
}

bool TryRemoveTree(const std::string& path) {
    return Try([&] { RemoveTree(path); });
}

}  // namespace aw::FileSystem
