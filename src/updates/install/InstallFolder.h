#pragma once

#include <string>
#include <string_view>

// The install folder's shape as every part of the launcher sees it: the
// client lives in its folder "client", and a folder that git manages is
// never changed, so that a developer's checkout cannot be overwritten by an
// install or an update. Each caller words its own refusal.
namespace aw::InstallFolder {

// The name of the client folder inside an install folder.
inline constexpr std::string_view kClientFolderName = "client";

// The client folder of `install_folder`: it joined with "client".
std::string ClientFolder(std::string_view install_folder);

// True when `folder` holds an entry ".git", a file (a linked work tree or a
// submodule) or a folder. Throws the file system's errors.
bool HoldsGit(std::string_view folder);

// True when `install_folder` or its client folder holds ".git" (HoldsGit),
// the install folder asked first. Throws the file system's errors.
bool IsGitCheckout(std::string_view install_folder);

}  // namespace aw::InstallFolder
