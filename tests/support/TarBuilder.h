#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "updates/base/Bytes.h"

namespace aw::test {

// One entry of a tar archive made for a test: any name, hostile ones included.
struct TarItem {
    enum class Kind { File, Directory, SymbolicLink, HardLink, Fifo };

    std::string Name;
    Kind Type = Kind::File;
    // The data of a file: Content, then ZeroBytes zero bytes.
    std::string Content;
    std::int64_t ZeroBytes = 0;
    // The target of a symbolic or hard link.
    std::string Target;

    static TarItem File(std::string name, std::string content) {
        return {std::move(name), Kind::File, std::move(content), 0, {}};
    }
    // A file of `size` zero bytes, cheap to make at any size with
    // MakeTarZstStreamed.
    static TarItem ZeroFile(std::string name, std::int64_t size) {
        return {std::move(name), Kind::File, {}, size, {}};
    }
    static TarItem Directory(std::string name) {
        return {std::move(name), Kind::Directory, {}, 0, {}};
    }
    static TarItem Symlink(std::string name, std::string target) {
        return {std::move(name), Kind::SymbolicLink, {}, 0, std::move(target)};
    }
    static TarItem HardLink(std::string name, std::string target) {
        return {std::move(name), Kind::HardLink, {}, 0, std::move(target)};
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

// The same archive compressed while it is written, as a stream is: neither
// the archive nor a file's data is ever held whole, so files of zero bytes
// (TarItem::ZeroFile) of any size cost little time and memory.
Bytes MakeTarZstStreamed(const std::vector<TarItem>& items, TarFormat format = TarFormat::Pax);

}  // namespace aw::test
