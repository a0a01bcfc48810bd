#include "updates/platform/FileSystem.h"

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
    for (;;) {
        if (filled == data.size()) {
            // The file may have grown since its length was taken.
            data.resize(data.size() + 65536);
        }
        const std::size_t count = file.Read(std::span(data).subspan(filled));
        if (count == 0) {
            break;
        }
        filled += count;
    }
    data.resize(filled);
    return data;
}

void WriteAllBytes(const std::string& path, std::span<const std::byte> data) {
    File file = File::Create(path);
    file.Write(data);
    file.Close();
}

void ReplaceDurably(const std::string& path, std::span<const std::byte> data) {
    const std::string fresh = path + ".new";
    File file = File::Create(fresh);
    file.Write(data);
    file.Sync();
    file.Close();
    Move(fresh, path, true);
    SyncDirectory(Parent(FullPath(path)));
}

bool TryRemoveFile(const std::string& path) {
    return Try([&] { RemoveFile(path); });
}

bool TryRemoveTree(const std::string& path) {
    return Try([&] { RemoveTree(path); });
}

}  // namespace aw::FileSystem
