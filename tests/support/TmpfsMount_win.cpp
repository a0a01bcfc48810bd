/*
 * Refuses the mount from the start with a fixed reason, so Unmount has nothing to undo.
 */
#include "support/TmpfsMount.h"

#include <utility>

namespace aw::test {

TmpfsMount::TmpfsMount(std::string path)
    : path_(std::move(path)), refused_("Windows mounts no file system in memory") {}

TmpfsMount::~TmpfsMount() = default;

void TmpfsMount::Unmount() {}

}  // namespace aw::test
