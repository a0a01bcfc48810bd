/*
 * Derives the client folder's path and looks for ".git" there and in the install folder.
 */
#include "updates/install/InstallFolder.h"

#include "updates/platform/FileSystem.h"

namespace aw::InstallFolder {

std::string ClientFolder(std::string_view install_folder) {
    return FileSystem::Join(install_folder, kClientFolderName);
}

bool HoldsGit(std::string_view folder) {
    return FileSystem::EntryExists(FileSystem::Join(folder, ".git"));
}

bool IsGitCheckout(std::string_view install_folder) {
    // A hit in the install folder ends the test, so the client folder is then not looked at.
    return HoldsGit(install_folder) || HoldsGit(ClientFolder(install_folder));
}

}  // namespace aw::InstallFolder
