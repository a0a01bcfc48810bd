#include "updates/platform/FileSystem.h"

#include "updates/base/Errors.h"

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

bool TryRemoveFile(const std::string& path) {
    return Try([&] { RemoveFile(path); });
}

bool TryRemoveTree(const std::string& path) {
    return Try([&] { RemoveTree(path); });
}

}  // namespace aw::FileSystem
