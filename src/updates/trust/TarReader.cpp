#include "updates/trust/TarReader.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <exception>
#include <new>

#include "updates/base/BufferPool.h"
#include "updates/base/Errors.h"
#include "updates/platform/Utf8LocaleScope.h"
#include "updates/trust/TarEntryName.h"

namespace aw {
namespace {

// Pieces handed to libarchive: the zstd decoder's natural output size.
constexpr std::size_t kReadSize = 131072;

// Every pack and launcher build gets a reader of its own; their read buffers
// go back here for the next reader.
BufferPool& ReadBuffers() {
    static BufferPool pool(kReadSize);
    return pool;
}

class EntryData final : public ReadableStream {
public:
    explicit EntryData(TarReader::State& state) noexcept : state_(state) {}
    std::size_t Read(std::span<std::byte> buffer) override;

private:
    TarReader::State& state_;
};

}  // namespace

struct TarReader::State {
    explicit State(std::unique_ptr<ReadableStream> stream) : Input(std::move(stream)) {}
    ~State() {
        if (Handle != nullptr) {
            archive_read_free(Handle);
        }
    }

    // Throws what made libarchive fail: the stream's own error when it was
    // the stream, otherwise libarchive's text as invalid data.
    [[noreturn]] void Fail() const {
        RethrowStreamFailure();
        const char* text = archive_error_string(Handle);
        throw InvalidDataError(text != nullptr ? text : "unreadable tar archive");
    }

    // libarchive may take a failed read for the end of the data; the stream's
    // error must win over such an end.
    void RethrowStreamFailure() const {
        if (StreamFailure) {
            std::rethrow_exception(StreamFailure);
        }
    }

    std::unique_ptr<ReadableStream> Input;
    BufferPool::Lease Buffer = ReadBuffers().Rent();
    std::exception_ptr StreamFailure;
    archive* Handle = nullptr;
    bool InEntry = false;
    bool Ended = false;
    EntryData Data{*this};
};

namespace {

// libarchive's read callback. Nothing may be thrown through the C library, so
// the stream's error is kept and rethrown once the call into it returns.
la_ssize_t ReadInput(archive* handle, void* client, const void** block) {
    auto& state = *static_cast<TarReader::State*>(client);
    try {
        const std::size_t count = state.Input->Read(state.Buffer.Bytes());
        *block = state.Buffer.Bytes().data();
        return static_cast<la_ssize_t>(count);
    } catch (...) {
        state.StreamFailure = std::current_exception();
        archive_set_error(handle, EIO, "the archive's stream failed");
        return ARCHIVE_FATAL;
    }
}

bool IsHardLink(archive_entry* entry) {
    // libarchive gives a hard link the regular file type; only its link name
    // tells it apart, in whichever form the name was stored.
    return archive_entry_hardlink(entry) != nullptr ||
           archive_entry_hardlink_utf8(entry) != nullptr;
}

TarReader::EntryType TypeOf(archive_entry* entry) {
    if (IsHardLink(entry)) {
        return TarReader::EntryType::Other;
    }
    switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
            return TarReader::EntryType::RegularFile;
        case AE_IFDIR:
            return TarReader::EntryType::Directory;
        case AE_IFLNK:
            return TarReader::EntryType::SymbolicLink;
        default:
            return TarReader::EntryType::Other;
    }
}

std::size_t EntryData::Read(std::span<std::byte> buffer) {
    if (!state_.InEntry || buffer.empty()) {
        return 0;
    }
    const Utf8LocaleScope utf8;
    const la_ssize_t count = archive_read_data(state_.Handle, buffer.data(), buffer.size());
    if (count < 0) {
        state_.Fail();
    }
    return static_cast<std::size_t>(count);
}

}  // namespace

TarReader::TarReader(std::unique_ptr<ReadableStream> input)
    : state_(std::make_unique<State>(std::move(input))) {
    const Utf8LocaleScope utf8;
    state_->Handle = archive_read_new();
    if (state_->Handle == nullptr) {
        throw std::bad_alloc();
    }
    // Tar only, with no decompression filter: the caller's stream decodes,
    // and libarchive's own zstd cannot take windows of 2 GiB.
    if (archive_read_support_format_tar(state_->Handle) != ARCHIVE_OK ||
        archive_read_open(state_->Handle, state_.get(), nullptr, ReadInput, nullptr) !=
            ARCHIVE_OK) {
        state_->Fail();
    }
}

TarReader::~TarReader() = default;

std::optional<TarReader::Entry> TarReader::Next() {
    State& state = *state_;
    state.InEntry = false;
    if (state.Ended) {
        return std::nullopt;
    }
    const Utf8LocaleScope utf8;
    archive_entry* entry = nullptr;
    const int result = archive_read_next_header(state.Handle, &entry);
    if (result == ARCHIVE_EOF) {
        state.RethrowStreamFailure();
        state.Ended = true;
        return std::nullopt;
    }
    // A warning leaves a usable entry (a name that the locale could not show).
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
        state.Fail();
    }
    state.InEntry = true;
    const std::int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
    return Entry{TarEntryName::Of(entry), TypeOf(entry), size, size > 0};
}

ReadableStream& TarReader::Data() noexcept {
    return state_->Data;
}

}  // namespace aw
