#include "updates/transport/HttpSource.h"

#include <utility>

#include "updates/base/Decimal.h"
#include "updates/base/DurationText.h"
#include "updates/base/Errors.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"
#include "updates/trust/PathRules.h"

namespace aw {

namespace {

// Sends one GET through `client` under `attempt`, turning a stop of the
// attempt's own timer into TimeoutError `limit_message`.
void GetWithin(HttpClient& client, const Url& url, std::string_view path,
               std::optional<std::int64_t> range_from, HttpResponseSink& sink,
               const TimedStopSource& attempt, const std::stop_token& cancel,
               const std::string& limit_message) {
    try {
        client.Get(url, path, range_from, sink, attempt.Token());
    } catch (const OperationCancelledError&) {
        if (attempt.TimedOut() && !cancel.stop_requested()) {
            throw TimeoutError(limit_message);
        }
        throw;
    }
}

// Collects a small file in memory under its size cap.
class ReadSink final : public HttpResponseSink {
public:
    ReadSink(std::string_view path, std::int64_t max_bytes) : path_(path), max_bytes_(max_bytes) {}

    bool Head(const HttpResponseHead& head) override {
        HttpSource::Ensure(head, path_);
        if (head.ContentLength > max_bytes_) {
            ThrowTooBig();
        }
        if (head.ContentLength > 0) {
            data_.reserve(static_cast<std::size_t>(head.ContentLength));
        }
        return true;
    }

    void Body(std::span<const std::byte> chunk) override {
        if (static_cast<std::int64_t>(data_.size() + chunk.size()) > max_bytes_) {
            ThrowTooBig();
        }
        data_.insert(data_.end(), chunk.begin(), chunk.end());
    }

    Bytes Take() { return std::move(data_); }

private:
    [[noreturn]] void ThrowTooBig() const {
        throw InvalidDataError(std::string(path_) + " is bigger than " + Decimal(max_bytes_) +
                               " bytes");
    }

    std::string_view path_;
    std::int64_t max_bytes_;
    Bytes data_;
};

// The first byte a Content-Range value ("bytes 100-199/200") covers, or -1.
std::int64_t RangeStart(std::string_view content_range) {
    constexpr std::string_view kUnit = "bytes ";
    if (!content_range.starts_with(kUnit)) {
        return -1;
    }
    content_range.remove_prefix(kUnit.size());
    std::int64_t first = -1;
    const auto [end, error] =
        std::from_chars(content_range.data(), content_range.data() + content_range.size(), first);
    return error == std::errc() && end != content_range.data() + content_range.size() && *end == '-'
               ? first
               : -1;
}

// Thrown by a download's sink to end the body early; the download itself
// has then done its part.
struct BodyPastTheSize {};

// Streams a download into its target, deciding between appending and
// rewriting only once the status is known.
class DownloadSink final : public HttpResponseSink {
public:
    struct Target {
        const std::string& Path;
        std::int64_t Have;
        std::int64_t Size;
    };

    DownloadSink(std::string_view path, Target target, bool last_attempt,
                 const IReleaseSource::Progress& progress, TimedStopSource& stall,
                 std::chrono::milliseconds stall_limit)
        : path_(path),
          target_(target),
          last_attempt_(last_attempt),
          progress_(progress),
          stall_(stall),
          stall_limit_(stall_limit) {}

    bool Head(const HttpResponseHead& head) override {
        if (target_.Have >= 1 && head.Status == 416) {
            // The part is longer than the file, or the file changed: start over.
            FileSystem::RemoveFile(target_.Path);
            if (!last_attempt_) {
                restart_ = true;
                return false;
            }
        }
        HttpSource::Ensure(head, path_);
        const bool append = target_.Have >= 1 && head.Status == 206;
        if (append && RangeStart(head.ContentRange) != target_.Have) {
            throw IoError("GET " + std::string(path_) + ": 206 for \"" + head.ContentRange +
                          "\", asked from byte " + Decimal(target_.Have));
        }
        file_.emplace(append ? File::AppendRefusingLink(target_.Path)
                             : File::CreateFresh(target_.Path));
        length_ = append ? target_.Have : 0;
        stall_.CancelAfter(stall_limit_);
        return true;
    }

    // A body that runs on past the expected size is cut one byte after it: the
    // caller's length check refuses such a target all the same, and a server
    // that sends without end does not fill the disk first.
    void Body(std::span<const std::byte> chunk) override {
        const std::int64_t room = target_.Size + 1 - length_;
        const bool past_the_size = static_cast<std::int64_t>(chunk.size()) >= room;
        if (past_the_size) {
            chunk = chunk.first(static_cast<std::size_t>(room));
        }
        file_->Write(chunk);
        length_ += static_cast<std::int64_t>(chunk.size());
        if (progress_) {
            progress_(static_cast<std::int64_t>(chunk.size()));
        }
        if (past_the_size) {
            throw BodyPastTheSize{};
        }
        stall_.CancelAfter(stall_limit_);
    }

    // True when the answer was 416 and the next attempt should start at once.
    bool Restart() const noexcept { return restart_; }

    void Finish() {
        if (file_) {
            file_->Close();
        }
    }

private:
    std::string_view path_;
    Target target_;
    bool last_attempt_;
    const IReleaseSource::Progress& progress_;
    TimedStopSource& stall_;
    std::chrono::milliseconds stall_limit_;
    std::optional<File> file_;
    // The target's length so far.
    std::int64_t length_ = 0;
    bool restart_ = false;
};

// The length to resume the target from, or none when it is already complete.
// A target longer than the file is of no use and is deleted. A link at the
// target is no part of a download: it counts as nothing, and the new target
// replaces it.
std::optional<std::int64_t> ResumePoint(const std::string& target, std::int64_t size) {
    std::int64_t have = FileSystem::FileLengthNotFollowing(target).value_or(0);
    if (have > size) {
        FileSystem::RemoveFile(target);
        have = 0;
    }
    if (have == size && size >= 1) {
        return std::nullopt;
    }
    return have;
}

Url WithTrailingSlash(const Url& base) {
    if (base.AbsoluteText().ends_with('/')) {
        return base;
    }
    std::optional<Url> extended = Url::Parse(base.AbsoluteText() + "/");
    if (!extended) {
        throw InvalidArgumentError(base.AbsoluteText() + " cannot serve as a base address");
    }
    return *std::move(extended);
}

}  // namespace

HttpSource::HttpSource(const Url& base, HttpSourceSettings settings)
    : base_(WithTrailingSlash(base)),
      settings_(std::move(settings)),
      client_(std::make_unique<HttpClient>(settings_.CaFile)) {}

std::string HttpSource::Describe() const {
    return base_.AbsoluteText();
}

Bytes HttpSource::ReadAsync(std::string_view path, std::int64_t max_bytes,
                            const std::stop_token& cancel) const {
    PathRules::Check(path);
    const Url url = base_.Resolve(path);
    for (int attempt = 1;; ++attempt) {
        try {
            return ReadOnce(path, url, max_bytes, cancel);
        } catch (...) {
            RetryOrRethrow(attempt, cancel);
        }
    }
}

Bytes HttpSource::ReadOnce(std::string_view path, const Url& url, std::int64_t max_bytes,
                           const std::stop_token& cancel) const {
    const TimedStopSource attempt(cancel, settings_.ReadLimit);
    ReadSink sink(path, max_bytes);
    GetWithin(
        *client_, url, path, std::nullopt, sink, attempt, cancel,
        "GET " + std::string(path) + ": not finished within " + DurationText(settings_.ReadLimit));
    return sink.Take();
}

void HttpSource::DownloadAsync(std::string_view path, const std::string& target, std::int64_t size,
                               const Progress& progress, const std::stop_token& cancel) const {
    PathRules::Check(path);
    const Url url = base_.Resolve(path);
    for (int attempt = 1;; ++attempt) {
        // Outside the retries: a failure to look at the target ends the call.
        const std::optional<std::int64_t> have = ResumePoint(target, size);
        if (!have) {
            return;
        }
        try {
            if (DownloadOnce(path, url, target, *have, size, attempt == kAttempts, progress,
                             cancel)) {
                return;
            }
        } catch (...) {
            RetryOrRethrow(attempt, cancel);
        }
    }
}

bool HttpSource::DownloadOnce(std::string_view path, const Url& url, const std::string& target,
                              std::int64_t have, std::int64_t size, bool last_attempt,
                              const Progress& progress, const std::stop_token& cancel) const {
    TimedStopSource attempt(cancel);
    DownloadSink sink(path, {target, have, size}, last_attempt, progress, attempt,
                      settings_.StallLimit);
    attempt.CancelAfter(settings_.StallLimit);
    try {
        GetWithin(
            *client_, url, path, have >= 1 ? std::optional(have) : std::nullopt, sink, attempt,
            cancel,
            "GET " + std::string(path) + ": no data for " + DurationText(settings_.StallLimit));
    } catch (const BodyPastTheSize&) {
        // The target is a byte longer than the file: the caller refuses it.
    }
    sink.Finish();
    return !sink.Restart();
}

void HttpSource::RetryOrRethrow(int attempt, const std::stop_token& cancel) const {
    try {
        throw;
    } catch (const std::exception& error) {
        if (attempt >= kAttempts || !Transient(error, cancel)) {
            throw;
        }
    }
    if (!settings_.Pause(attempt * settings_.RetryDelay, cancel)) {
        throw OperationCancelledError();
    }
}

bool HttpSource::Transient(const std::exception& error, const std::stop_token& cancel) noexcept {
    // A full disk stays full however often the server is asked again.
    if (cancel.stop_requested() || dynamic_cast<const DiskFullError*>(&error) != nullptr) {
        return false;
    }
    if (const auto* status = dynamic_cast<const HttpStatusException*>(&error)) {
        return status->ServerError();
    }
    return dynamic_cast<const IoError*>(&error) != nullptr ||
           dynamic_cast<const HttpRequestError*>(&error) != nullptr ||
           dynamic_cast<const OperationCancelledError*>(&error) != nullptr;
}

void HttpSource::Ensure(const HttpResponseHead& head, std::string_view path) {
    if (head.Status >= 200 && head.Status <= 299) {
        return;
    }
    throw HttpStatusException(
        "GET " + std::string(path) + ": " + Decimal(head.Status) + " " + head.Reason,
        head.Status >= 500);
}

}  // namespace aw
