/*
 * Flattens a folder tree into a sorted map of strings, so two states of it compare with one
 * equality check.
 */
#include "support/FolderSnapshot.h"

#include <filesystem>

#include "support/FileText.h"
#include "updates/base/Bytes.h"
#include "updates/platform/FileSystem.h"

namespace aw::test {

std::map<std::string, std::string> Snapshot(const std::string& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    if (!fs::exists(folder)) {
        return entries;
    }
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(folder)) {
        const std::string path = item.path().lexically_relative(folder).generic_string();
        // Links come first because is_directory follows them: a link to a folder would otherwise
        // be listed as "<folder>" and lose its target.
        if (item.is_symlink()) {
            entries[path] = "-> " + fs::read_symlink(item.path()).string();
        } else if (item.is_directory()) {
            entries[path] = "<folder>";
        } else {
            std::string& text = entries[path] = ReadText(item.path().string());
            // Only the owner's bit counts: a file "hi" of mode 0755 reads "hi +x", one of mode
            // 0644 "hi".
            if ((item.status().permissions() & fs::perms::owner_exec) != fs::perms::none) {
                text += " +x";
            }
        }
    }
    return entries;
}

std::string Executable(const std::string& content) {
    return FileSystem::HasExecutableBits() ? content + " +x" : content;
}

}  // namespace aw::test
