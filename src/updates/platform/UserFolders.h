#pragma once

#include <string>

// The current user's own folders, as the system names them.
namespace aw::UserFolders {

// The user's home folder: on Windows the profile folder; elsewhere $HOME, or
// the user's entry in the user database when HOME is unset or empty. Throws
// InvalidOperationError "this user has no home folder" when neither gives
// one, and the system's errors when it cannot be asked.
std::string Home();

// The folder for the user's own application data on this machine: on Windows
// the local application data folder; elsewhere XDG_DATA_HOME when it holds a
// full path, else Home() joined with ".local" and "share". Throws what Home
// throws, or the system's error.
std::string LocalApplicationData();

}  // namespace aw::UserFolders
