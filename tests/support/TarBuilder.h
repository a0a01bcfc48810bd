#pragma once

#include <string>
#include <vector>

#include "updates/Bytes.h"

namespace aw::test {

// One entry of a tar archive made for a test: any name, hostile ones included.
struct TarItem {
    enum class Kind { File, Directory, SymbolicLink, HardLink, Fifo };

    std::string Name;
    Kind Type = Kind::File;
    // The data of a file.
    std::string Content;
    // The target of a symbolic or hard link.
    std::string Target;

    static TarItem File(std::string name, std::string content) {
        return {std::move(name), Kind::File, std::move(content), {}};
    }
    static TarItem Directory(std::string name) {
        return {std::move(name), Kind::Directory, {}, {}};
    }
    static TarItem Symlink(std::string name, std::string target) {
        return {std::move(name), Kind::SymbolicLink, {}, std::move(target)};
    }
    static TarItem HardLink(std::string name, std::string target) {
        return {std::move(name), Kind::HardLink, {}, std::move(target)};
    }
};

enum class TarFormat { Pax, Ustar, Gnu };

// A tar archive of `items` in order, written by libarchive with names in UTF-8
// (bytes that are no UTF-8 go as they are). It ends with the end-of-archive
// blocks and no padding beyond them. Throws std::runtime_error when libarchive
// refuses an item (a name too long for ustar).
Bytes MakeTar(const std::vector<TarItem>& items, TarFormat format = TarFormat::Pax);

// MakeTar compressed as one zstd frame, as packs and launcher builds are.
Bytes MakeTarZst(const std::vector<TarItem>& items, TarFormat format = TarFormat::Pax);

}  // namespace aw::test
