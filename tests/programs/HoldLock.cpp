/*
 * Takes the folder's lock, reports it and then hangs with the lock still in scope. "held" is
 * written only after the lock is taken, so a test that reads it knows the lock is in force.
 */
#include "HoldLock.h"

#include "ProgramEnvironment.h"
#include "updates/base/Bytes.h"
#include "updates/base/Errors.h"
#include "updates/install/FolderLock.h"
#include "updates/platform/FileSystem.h"

namespace aw::test::programs {

int HoldLock(const std::string& folder, const std::string& report) {
    try {
        FolderLock lock = FolderLock::Take(folder);
        FileSystem::ReplaceDurably(report, AsBytes("held"));
        Hang();
    } catch (const UpdateRefusedException& refusal) {
        FileSystem::ReplaceDurably(report, AsBytes(refusal.what()));
        return 2;
    }
}

}  // namespace aw::test::programs
