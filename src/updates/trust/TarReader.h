#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "updates/base/Streams.h"

namespace aw {

// Reads a tar archive (ustar, pax or GNU) entry after entry from a stream,
// front to back, without seeking and without holding an entry's data.
//
// Errors: a malformed archive is InvalidDataError with libarchive's text; an
// error of the underlying stream (DecompressionError, EndOfStreamError, IoError,
// OperationCancelledError, ...) reaches the caller as itself.
//
// What the reader cannot see: an archive cut exactly at an entry boundary ends
// like a complete one, so callers compare what they got with what they expected.
// Names come as the archive stores them ("../x", "/etc/x" included); callers
// judge every name.
class TarReader {
public:
    enum class EntryType {
        RegularFile,  // type flag '0' or the old NUL flag; never a hard link
        Directory,
        SymbolicLink,
        Other,  // hard links, devices, FIFOs
    };

    struct Entry {
        // The name as the archive stores it, in UTF-8 where the archive says
        // which characters it means; otherwise its bytes as they are.
        std::string Name;
        EntryType Type = EntryType::Other;
        // Bytes in the entry's data section.
        std::int64_t Size = 0;
        // True when the entry carries a data section (a length above 0).
        bool HasData = false;

        bool operator==(const Entry&) const = default;
    };

    // Starts reading `input`, which the reader owns and releases with itself.
    // Throws the errors above when the start of the stream is no tar archive.
    explicit TarReader(std::unique_ptr<ReadableStream> input);
    ~TarReader();
    TarReader(const TarReader&) = delete;
    TarReader& operator=(const TarReader&) = delete;

    // The next entry, or none at the end of the archive (and on every later
    // call). Data of the previous entry that was not read is skipped.
    std::optional<Entry> Next();

    // The data of the entry Next returned last: its reads end at the end of
    // that entry, and give nothing before the first entry or after the last.
    // Valid as long as the reader; it moves on with Next.
    ReadableStream& Data() noexcept;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace aw
