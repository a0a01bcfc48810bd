/*
 * Fetches the small signed file that names the current release and turns it into a ChannelFile the
 * rest of the installer can act on. Control starts in ReadChannelAsync, which chooses between a
 * saved and a built-in address and leaves the fetch, signature check and parsing to
 * ReadChannelFromAsync. The choice is stored in the FallbackSource, so it has to be made before
 * later reads go through source_. Files that the channel refers to are read through
 * ReadPinnedAsync, which ties their bytes to the size and digest in the reference.
 */
#include "updates/base/Cancellation.h"
#include "updates/base/DurationText.h"
#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"
#include "updates/format/Format.h"
#include "updates/format/FormatJson.h"
#include "updates/install/Installer.h"
#include "updates/transport/FallbackSource.h"
#include "updates/trust/Sha256.h"
#include "updates/trust/Validate.h"

namespace aw {

namespace {

constexpr std::string_view kChannelName = "stable";
// Both limits bound reads made before a signature has been checked, when no signed size is known
// yet.
constexpr std::int64_t kMaxChannelBytes = 1048576;
constexpr std::int64_t kMaxSignatureBytes = 4096;

// Called inside a handler of the saved address's failed attempt: the reason
// to try the built-in address, or the failure rethrown when it has to reach
// the caller (the caller's own cancellation, or a kind that no other address
// can mend).
std::string FallbackReason(const TimedStopSource& attempt, const std::stop_token& cancel,
                           std::chrono::milliseconds limit) {
    // Tested before the exception is looked at, because the caller's stop can surface as the same
    // OperationCancelledError as the attempt's own time limit. A bare throw needs an exception in
    // flight, so this function works only inside a handler.
    if (cancel.stop_requested()) {
        throw;
    }
    // Rethrowing lets the handlers sort the failure by its type. A type without a handler here,
    // such as AccessDeniedError, leaves the function and reaches the caller.
    try {
        throw;
    } catch (const OperationCancelledError& error) {
        return attempt.TimedOut() ? "no answer within " + DurationText(limit) : error.what();
    } catch (const IoError& error) {
        return error.what();
    } catch (const HttpRequestError& error) {
        return error.what();
    } catch (const InvalidDataError& error) {
        return error.what();
    } catch (const UpdateRefusedException& error) {
        // A refused signature also leads to the other address, whose answer then has to pass the
        // same check.
        return error.what();
    }
}

// Whether `bytes` begin as a JSON object does: a network that wants a login
// first answers every address with a web page of its own, which is no
// channel file at all rather than a damaged one.
bool LooksLikeJsonObject(std::span<const std::byte> bytes) {
    std::string_view text = AsText(bytes);
    // A UTF-8 byte order mark is three bytes long and may precede the object. After it, blanks are
    // skipped, so a mark followed by " {" passes, while empty or blank input gives npos and fails.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] == '{';
}

}  // namespace

// Returns bytes only when both length and SHA-256 equal the reference, so callers can parse the
// result as part of the signed release.
Bytes Installer::ReadPinnedAsync(const FileRef& ref, const std::stop_token& cancel) {
    Bytes bytes = source_->ReadAsync(ref.Path, ref.Size, cancel);
    const auto size = static_cast<std::int64_t>(bytes.size());
    // Counted before the comparison, so bytes that are then rejected still show up in the download
    // count.
    downloaded_bytes_.fetch_add(size);
    if (size != ref.Size || Sha256Hex(bytes) != ref.Sha256) {
        throw InvalidDataError(ref.Path + " does not match the signed release");
    }
    return bytes;
}

ChannelFile Installer::ReadChannelFromAsync(const IReleaseSource& source,
                                            const std::stop_token& cancel) const {
    const Bytes channel_bytes =
        source.ReadAsync(Format::ChannelPath(kChannelName), kMaxChannelBytes, cancel);
    // Done before the signature is requested, so that a login page is reported as such and not as
    // a bad signature. The HttpRequestError is one of the kinds FallbackReason accepts for trying
    // the other address.
    if (!LooksLikeJsonObject(channel_bytes)) {
        throw HttpRequestError(
            source.Describe() +
            " sent no update channel (its answer is not JSON); the network may need a login in "
            "the browser first, as in hotels and cafés: open a web page, log in, then try again");
    }
    const Bytes signature_bytes =
        source.ReadAsync(Format::SignaturePath(kChannelName), kMaxSignatureBytes, cancel);
    const auto signature = Format::Read<SignatureFile>(signature_bytes);
    // The signature covers the raw bytes as received, and the same bytes are parsed below. Parsing
    // the channel first would mean working on content nobody has vouched for.
    if (!Signing::Verify(channel_bytes, signature, trusted_keys_)) {
        throw UpdateRefusedException(source.Describe() +
                                     ": the channel file is not signed by a Ashfen Warden "
                                     "release key");
    }
    auto channel = Format::Read<ChannelFile>(channel_bytes);
    Validate::Channel(channel);
    return channel;
}

ChannelFile Installer::ReadChannelAsync(const std::stop_token& cancel) {
    auto* const fallback = dynamic_cast<FallbackSource*>(source_.get());
    // Another kind of source gives a null pointer here and has no choice to make. A decided
    // FallbackSource is read directly as well, without the time limit.
    if (fallback == nullptr || fallback->Decided()) {
        return ReadChannelFromAsync(*source_, cancel);
    }
    std::string reason;
    {
        // Lives only in this block, so the limit applies to the saved address alone. The second
        // read below runs on the caller's own token.
        const TimedStopSource attempt(cancel, options_.SavedAddressLimit);
        try {
            ChannelFile channel = ReadChannelFromAsync(*fallback->Primary(), attempt.Token());
            // Reached only after the channel passed its checks, so an address that merely answers
            // does not win.
            fallback->Decide(true);
            return channel;
        } catch (...) {
            reason = FallbackReason(attempt, cancel, options_.SavedAddressLimit);
        }
    }
    const std::string secondary = fallback->Secondary()->Describe();
    Log(fallback->Primary()->Describe() + " failed (" + reason + "); trying " + secondary +
        " for this run");
    ChannelFile channel = ReadChannelFromAsync(*fallback->Secondary(), cancel);
    // If the second read throws, nothing is decided and the next call begins with the saved
    // address again.
    fallback->Decide(false);
    Log("using " + secondary + " for this run; the saved address is kept for the next start");
    return channel;
}

// Gives nullopt both when the channel names no notes and when they fail to arrive or to match
// their digest. OperationCancelledError has no handler below, so a stop is not mistaken for
// missing notes.
std::optional<std::string> Installer::ReadNotesAsync(const ChannelFile& channel,
                                                     const std::stop_token& cancel) {
    if (!channel.Notes) {
        return std::nullopt;
    }
    // Notes are a courtesy: whatever keeps them away leaves the update alone.
    try {
        return Unicode::Printable(AsText(ReadPinnedAsync(*channel.Notes, cancel)));
    } catch (const IoError&) {
    } catch (const HttpRequestError&) {
    } catch (const InvalidDataError&) {
    } catch (const AccessDeniedError&) {
    }
    return std::nullopt;
}

}  // namespace aw
