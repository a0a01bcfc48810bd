/*
 * Turns a list of items into tar bytes with libarchive. The builders all go through WriteTar,
 * which writes each item's header, content and zeros in turn, while libarchive hands its output to
 * Append and so to the caller's sink. MakeTar's sink collects the bytes and MakeTarZst compresses
 * that result, whereas MakeTarZstStreamed's sink feeds an encoder piece by piece.
 */
#include "support/TarBuilder.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>

#include "support/ZstdEncode.h"
#include "updates/platform/Utf8LocaleScope.h"

namespace aw::test {
namespace {

struct ArchiveDeleter {
    // Freeing a handle that was not closed, as when Checked throws midway, may still close it and
    // call Append, so the sink must outlive the handle.
    void operator()(archive* handle) const noexcept { archive_write_free(handle); }
};
struct EntryDeleter {
    void operator()(archive_entry* entry) const noexcept { archive_entry_free(entry); }
};
using Archive = std::unique_ptr<archive, ArchiveDeleter>;
using Entry = std::unique_ptr<archive_entry, EntryDeleter>;

// Where the archive's bytes go as libarchive writes them.
using Sink = std::function<void(std::span<const std::byte>)>;

// libarchive's write callback; `client` is the Sink pointer given to archive_write_open.
la_ssize_t Append(archive*, void* client, const void* data, size_t size) {
    (*static_cast<const Sink*>(client))(std::span(static_cast<const std::byte*>(data), size));
    // Tells libarchive that the whole block was taken; a smaller count would make it offer the
    // rest again.
    return static_cast<la_ssize_t>(size);
}

// Warnings pass: a name that is no UTF-8 is written as raw bytes with one.
void Checked(archive* handle, int result) {
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
        const char* text = archive_error_string(handle);
        throw std::runtime_error(std::string("tar writing failed: ") + (text ? text : "?"));
    }
}

int FormatCode(TarFormat format) {
    switch (format) {
        case TarFormat::Ustar:
            return ARCHIVE_FORMAT_TAR_USTAR;
        case TarFormat::Gnu:
            return ARCHIVE_FORMAT_TAR_GNUTAR;
        case TarFormat::Pax:
            break;
    }
    // Restricted pax writes plain ustar headers and adds extended ones just for entries that need
    // them.
    return ARCHIVE_FORMAT_TAR_PAX_RESTRICTED;
}

Entry EntryFor(const TarItem& item) {
    Entry entry(archive_entry_new());
    archive_entry_copy_pathname(entry.get(), item.Name.c_str());
    // A fixed time, so that equal items give equal headers whenever the test runs.
    archive_entry_set_mtime(entry.get(), 1700000000, 0);
    archive_entry_set_perm(entry.get(), item.Type == TarItem::Kind::Directory ? 0755 : 0644);
    switch (item.Type) {
        case TarItem::Kind::File:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            // The header goes out before the data, so the size must already count both parts:
            // Content "abc" with ZeroBytes 5 declares 8.
            archive_entry_set_size(entry.get(),
                                   static_cast<la_int64_t>(item.Content.size()) + item.ZeroBytes);
            break;
        case TarItem::Kind::Directory:
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            break;
        case TarItem::Kind::SymbolicLink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_copy_symlink(entry.get(), item.Target.c_str());
            break;
        case TarItem::Kind::HardLink:
            // libarchive writes a hard link because a link target is set; there is no file type
            // for one.
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_copy_hardlink(entry.get(), item.Target.c_str());
            break;
        case TarItem::Kind::Fifo:
            archive_entry_set_filetype(entry.get(), AE_IFIFO);
            break;
    }
    return entry;
}

void WriteData(archive* handle, const void* data, std::size_t size) {
    // Checked lets a warning pass, so a negative result is handed on as ARCHIVE_FATAL to make it
    // throw.
    if (size > 0 && archive_write_data(handle, data, size) < 0) {
        Checked(handle, ARCHIVE_FATAL);
    }
}

// Writes from one shared block of 1 MiB, so memory use does not grow with `count`: 2621440 zeros
// go as two pieces of 1048576 and one of 524288.
void WriteZeros(archive* handle, std::int64_t count) {
    static const std::vector<char> kZeros(1 << 20);
    while (count > 0) {
        const auto piece = static_cast<std::size_t>(
            std::min<std::int64_t>(count, static_cast<std::int64_t>(kZeros.size())));
        WriteData(handle, kZeros.data(), piece);
        count -= static_cast<std::int64_t>(piece);
    }
}

void WriteTar(const std::vector<TarItem>& items, TarFormat format, const Sink& sink) {
    // Names are UTF-8 text, so libarchive must not read them through the
    // process's locale.
    const Utf8LocaleScope utf8;
    const Archive handle(archive_write_new());
    Checked(handle.get(), archive_write_set_format(handle.get(), FormatCode(format)));
    // A last block size of 1 turns off the padding that would fill the archive up to a whole
    // output block.
    Checked(handle.get(), archive_write_set_bytes_in_last_block(handle.get(), 1));
    Checked(handle.get(),
            archive_write_open(handle.get(), const_cast<Sink*>(&sink), nullptr, Append, nullptr));
    for (const TarItem& item : items) {
        const Entry entry = EntryFor(item);
        Checked(handle.get(), archive_write_header(handle.get(), entry.get()));
        WriteData(handle.get(), item.Content.data(), item.Content.size());
        WriteZeros(handle.get(), item.ZeroBytes);
    }
    // Closing writes the end-of-archive blocks and flushes what is still buffered through Append.
    // Done here and not left to the deleter, which would drop the error.
    Checked(handle.get(), archive_write_close(handle.get()));
}

}  // namespace

Bytes MakeTar(const std::vector<TarItem>& items, TarFormat format) {
    Bytes out;
    WriteTar(items, format, [&](std::span<const std::byte> data) {
        out.insert(out.end(), data.begin(), data.end());
    });
    return out;
}

Bytes MakeTarZst(const std::vector<TarItem>& items, TarFormat format) {
    return ZstdEncode::Compress(MakeTar(items, format));
}

Bytes MakeTarZstStreamed(const std::vector<TarItem>& items, TarFormat format) {
    ZstdEncode::StreamEncoder encoder;
    WriteTar(items, format, [&](std::span<const std::byte> data) { encoder.Write(data); });
    // Comes after WriteTar has returned, since closing the archive still sends bytes to the
    // encoder.
    return encoder.Finish();
}

}  // namespace aw::test
