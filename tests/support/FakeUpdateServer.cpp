/*
 * Runs an httplib server on its own thread and answers GET requests from a folder. A pre-routing
 * handler logs each request, then Answer takes at most one fault for the path and replies with a
 * bare status, a hand-written status line or a file. File bodies flow through a BodyWriter, which
 * httplib calls again and again for the next piece. One mutex guards the request log, the fault
 * list and the stop flag, and the condition variable beside it lets timed waits end early. Start
 * must see the accept loop running before the constructor returns, because the destructor relies
 * on stop() taking effect.
 */
#include "support/FakeUpdateServer.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/LoopbackSockets.h"
#include "support/TempDir.h"
#include "support/TestCertificate.h"
#include "updates/base/Decimal.h"
#include "updates/platform/File.h"
#include "updates/platform/FileSystem.h"

namespace aw::test {

namespace {

using Duration = FakeFault::Duration;

// The size of a piece when the fault sets no pace, and of the buffer that reads past the bytes
// before a range.
constexpr std::size_t kPieceBytes = 65536;

// httplib's listen backlog of 5 drops connections when many clients start at
// once; the socket is reachable only from a derived class.
template <class Base>
class Listener final : public Base {
public:
    using Base::Base;
    // Listening again on a bound socket replaces its backlog, so this has to come after
    // bind_to_any_port, which creates the socket.
    void RaiseBacklog() { ::listen(this->svr_sock_, 512); }
};

// The file below `folder` that a decoded URL path names, or none for a path
// that would leave the folder or names no regular file.
std::optional<std::string> FileFor(const std::string& folder, std::string_view path) {
    // The bound is <= so that an empty path and a trailing "/" yield one last empty segment and
    // are refused. For "channels/stable.json" the segments span 0 to 8 and 9 to 20; start then
    // becomes 21, past the size of 20, and the loop ends.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return std::nullopt;
        }
        start = end + 1;
    }
    std::string file = FileSystem::Join(folder, path);
    return FileSystem::FileExists(file) ? std::optional(file) : std::nullopt;
}

// Both ends are inclusive, so the length is Last - First + 1. An empty file gives 0 and -1, which
// makes a length of 0.
struct ByteRange {
    std::int64_t First = 0;
    std::int64_t Last = 0;
};

// The one range "bytes=N-" or "bytes=N-M" asks for, or none for anything
// else (which the server then ignores, as HTTP allows).
std::optional<ByteRange> ParseRange(std::string_view header, std::int64_t size) {
    constexpr std::string_view kUnit = "bytes=";
    if (!header.starts_with(kUnit)) {
        return std::nullopt;
    }
    header.remove_prefix(kUnit.size());
    // The end defaults to the last byte of the file, which is what "bytes=N-" keeps.
    ByteRange range{0, size - 1};
    const char* end = header.data() + header.size();
    // `dash` ends up at the first character that is not part of the number. A suffix range such as
    // "bytes=-500" reads as the number -500 with nothing left behind it, so the check below turns
    // it away.
    auto [dash, error] = std::from_chars(header.data(), end, range.First);
    if (error != std::errc() || dash == end || *dash != '-') {
        return std::nullopt;
    }
    if (dash + 1 != end) {
        std::int64_t last = 0;
        const auto [stop, last_error] = std::from_chars(dash + 1, end, last);
        // Text after the second number fails here, so a list such as "bytes=0-9,20-29" counts as
        // no range.
        if (last_error != std::errc() || stop != end || last < range.First) {
            return std::nullopt;
        }
        // An end past the file is cut back: "bytes=90-200" of 100 bytes becomes 90 to 99. First is
        // not checked against the size here; ServeFile answers 416 for that.
        range.Last = std::min(last, size - 1);
    }
    return range;
}

}  // namespace

// Owns the server, its thread and the state that the worker threads share. The handlers capture
// `this`, so the object must stay at its address and outlive the thread, which the destructor
// joins.
class FakeUpdateServer::Impl {
public:
    Impl(std::string folder, Scheme scheme, const std::string& revocation_list);
    ~Impl();

    // Needs no lock: port_ and scheme_ do not change once the constructor is done.
    std::string Url() const {
        return std::string(scheme_ == Scheme::Https ? "https" : "http") +
               "://127.0.0.1:" + Decimal(port_) + "/";
    }
    const std::string& CaFile() const noexcept { return ca_file_; }

    void AddFault(std::string path, FakeFault fault, int times);
    void ClearFaults();
    std::vector<FakeRequest> Requests() const;
    void ClearRequests();

    // Waits `duration` unless the server stops first; false when it stopped.
    bool Wait(Duration duration);
    // Ends the connection from the client's `remote_port` with a reset.
    void ResetConnection(int remote_port) const;

private:
    class BodyWriter;
    struct FaultEntry {
        std::string Path;
        FakeFault Fault;
        // Counts down to 0, where the entry stays in the list but no longer applies; a negative
        // count is never lowered.
        int Remaining;
    };

    std::unique_ptr<httplib::Server> MakeServer();
    void Start();
    void Record(const httplib::Request& request);
    FakeFault TakeFault(const std::string& path);
    void Answer(const httplib::Request& request, httplib::Response& response);
    void AnswerByHand(const httplib::Request& request, int status, const std::string& reason);
    void ServeFile(const httplib::Request& request, httplib::Response& response,
                   const std::string& file, const FakeFault& fault);

    std::string folder_;
    Scheme scheme_;
    TempDir scratch_;
    std::string ca_file_;
    // Set for Https only. Its presence also decides which Listener type server_ holds, and the
    // casts in Start depend on that.
    std::optional<TestCertificate> certificate_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = -1;
    // Set when the accept loop returns, so that Start does not wait forever for a loop that failed
    // at once.
    std::atomic<bool> listen_ended_ = false;
    std::thread thread_;

    // Guards the fields from stopping_ down; wake_ waits on it.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<FakeRequest> requests_;
    std::vector<FaultEntry> faults_;
};

// Streams one answer's body from the file, applying the fault's stalls, pace,
// cut, reset and wrong bytes. httplib copies its content providers, so each
// answer shares one writer.
class FakeUpdateServer::Impl::BodyWriter {
public:
    // A reset without a cut becomes a cut at 0, which ends the connection before the first byte of
    // the body. Otherwise a negative cut_ means that the body runs to its end.
    BodyWriter(Impl& server, int remote_port, File file, ByteRange range, const FakeFault& fault)
        : server_(server),
          remote_port_(remote_port),
          file_(std::move(file)),
          range_(range),
          fault_(fault),
          cut_(fault.Reset && fault.CutAfter < 0 ? 0 : fault.CutAfter) {}

    // Sends the next piece; false ends the connection.
    bool Next(httplib::DataSink& sink) {
        // httplib asks for the body only once the headers are out, so a wait in the first call
        // falls between the two.
        if (!started_) {
            started_ = true;
            if (!server_.Wait(fault_.StallAfterHeaders)) {
                return false;
            }
        }
        // Tested before the end of the body, so a chunked answer cut at exactly its full length
        // still ends without its closing chunk.
        if (cut_ >= 0 && sent_ >= cut_) {
            return EndConnection();
        }
        const std::int64_t length = range_.Last - range_.First + 1;
        if (sent_ == length) {
            sink.done();
            return true;
        }
        // A chunked body ends at done(); the next call comes back here for it.
        return SendPiece(sink, length);
    }

private:
    bool SendPiece(httplib::DataSink& sink, std::int64_t length) {
        // ChunkBytes counts only together with a positive ChunkInterval; an unpaced body goes out
        // in large pieces.
        const std::size_t piece_bytes =
            fault_.ChunkInterval.count() > 0 ? fault_.ChunkBytes : kPieceBytes;
        std::int64_t piece =
            std::min<std::int64_t>(static_cast<std::int64_t>(piece_bytes), length - sent_);
        // The last piece shrinks to land exactly on the cut. With a body of 100000 bytes and a cut
        // at 70000, the first piece is 65536 bytes and the second 4464; the next call finds sent_
        // at the cut.
        if (cut_ >= 0) {
            piece = std::min(piece, cut_ - sent_);
        }
        // The range's start is reached only when a first piece is due, so an answer cut at 0 reads
        // nothing from the file.
        if (!started_reading_) {
            started_reading_ = true;
            if (!Skip(range_.First)) {
                return false;
            }
        }
        buffer_.resize(static_cast<std::size_t>(piece));
        if (!ReadExactly(std::as_writable_bytes(std::span(buffer_)))) {
            return false;
        }
        // Inverting keeps the length, so only a check of the content can tell the difference.
        if (fault_.WrongBytes) {
            for (char& byte : buffer_) {
                byte = static_cast<char>(~byte);
            }
        }
        // sent_ grows only after a successful write, so it counts the bytes handed to the
        // connection.
        if (!sink.write(buffer_.data(), buffer_.size())) {
            return false;
        }
        sent_ += piece;
        // Even without a pace this call matters: it returns at once, but gives false when the
        // server is stopping, which ends a long body early.
        return server_.Wait(fault_.ChunkInterval);
    }

    // The pieces follow each other in the file, so it is read in order from
    // the range's first byte on; false when the file ends too early.
    bool ReadExactly(std::span<std::byte> out) {
        // One read may fill only part of the span, so it goes on with the rest; a read of 0 bytes
        // is the end of the file.
        while (!out.empty()) {
            const std::size_t read = file_.Read(out);
            if (read == 0) {
                return false;
            }
            out = out.subspan(read);
        }
        return true;
    }

    // Moves forward by reading and dropping bytes. To skip 150000 it reads 65536, 65536 and 18928;
    // for 0 it reads nothing.
    bool Skip(std::int64_t count) {
        std::vector<std::byte> skipped(static_cast<std::size_t>(std::min<std::int64_t>(count, kPieceBytes)));
        while (count > 0) {
            const auto part = static_cast<std::size_t>(std::min<std::int64_t>(count, kPieceBytes));
            if (!ReadExactly(std::span(skipped).first(part))) {
                return false;
            }
            count -= static_cast<std::int64_t>(part);
        }
        return true;
    }

    // The reset has to come before the return, since false makes httplib close the connection in
    // the ordinary way.
    bool EndConnection() {
        if (fault_.Reset) {
            server_.ResetConnection(remote_port_);
        }
        return false;
    }

    // Stays valid while a body is being sent, because the server's destructor waits for the
    // workers that call this writer.
    Impl& server_;
    int remote_port_;
    File file_;
    ByteRange range_;
    FakeFault fault_;
    // The number of body bytes after which the connection ends; negative for no cut.
    std::int64_t cut_;
    std::int64_t sent_ = 0;
    bool started_reading_ = false;
    bool started_ = false;
    std::string buffer_;
};

// The order counts: MakeServer picks its type by certificate_, and Start needs the finished
// server. The PEM file is written before the server starts, so clients can read it as soon as the
// constructor returns.
FakeUpdateServer::Impl::Impl(std::string folder, Scheme scheme,
                             const std::string& revocation_list)
    : folder_(std::move(folder)), scheme_(scheme) {
    if (scheme_ == Scheme::Https) {
        certificate_.emplace(revocation_list);
        ca_file_ = scratch_ / "ca.pem";
        const std::string pem = certificate_->Pem();
        FileSystem::WriteAllBytes(ca_file_, std::as_bytes(std::span(pem)));
    }
    server_ = MakeServer();
    Start();
}

std::unique_ptr<httplib::Server> FakeUpdateServer::Impl::MakeServer() {
    std::unique_ptr<httplib::Server> server;
    if (certificate_) {
        server = std::make_unique<Listener<httplib::SSLServer>>(certificate_->Certificate(),
                                                                certificate_->Key());
    } else {
        server = std::make_unique<Listener<httplib::Server>>();
    }
    // Idle keep-alive connections hold a worker each, and clients keep several.
    server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    // High enough that a connection is not closed for its number of requests, which would give the
    // client a new port and blur what RemotePort tells.
    server->set_keep_alive_max_count(100000);
    server->set_keep_alive_timeout(30);
    // As real servers do: without it, a small answer written in two pieces
    // waits for the client's delayed acknowledgement.
    server->set_tcp_nodelay(true);
    // Runs ahead of the routing, so requests that no route takes are logged too; Unhandled lets
    // httplib carry on to the GET handler.
    server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        Record(request);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Answer(request, response);
    });
    return server;
}

// Binds first, so that the port is known before the thread exists, then raises the backlog and
// starts the accept loop.
void FakeUpdateServer::Impl::Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("fake update server: cannot bind to 127.0.0.1");
    }
    if (certificate_) {
        // The static casts hold because MakeServer chose the listener's type by the same test of
        // certificate_.
        static_cast<Listener<httplib::SSLServer>&>(*server_).RaiseBacklog();
    } else {
        static_cast<Listener<httplib::Server>&>(*server_).RaiseBacklog();
    }
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        listen_ended_ = true;
    });
    // stop() does nothing until the accept loop runs, so wait for it.
    while (!server_->is_running() && !listen_ended_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// First wakes the workers that sit in a wait, then stops accepting, then ends the open
// connections. Joining earlier could block on a stalled answer or an idle client.
FakeUpdateServer::Impl::~Impl() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so a worker cannot check the flag, miss the notification and then
        // sleep for its full stall.
        stopping_ = true;
    }
    wake_.notify_all();
    server_->stop();
    // Idle keep-alive connections would otherwise hold the workers until
    // their timeout.
    for (int connection : LoopbackSockets::Connections(port_)) {
        LoopbackSockets::EndBoth(connection);
    }
    thread_.join();
}

void FakeUpdateServer::Impl::AddFault(std::string path, FakeFault fault, int times) {
    // A hand-written answer goes to the socket as plain text, which a TLS client could not read.
    if (fault.Reason && scheme_ == Scheme::Https) {
        throw std::invalid_argument("fake update server: a reason phrase needs plain HTTP");
    }
    std::lock_guard lock(mutex_);
    faults_.push_back({std::move(path), std::move(fault), times});
}

void FakeUpdateServer::Impl::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

// Returns a copy, so the caller can go through it while workers keep adding requests.
std::vector<FakeRequest> FakeUpdateServer::Impl::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeUpdateServer::Impl::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// The test of stopping_ inside wait_for covers spurious wake-ups and a stop that came before the
// wait. A duration of 0 only reports whether the server still runs.
bool FakeUpdateServer::Impl::Wait(Duration duration) {
    std::unique_lock lock(mutex_);
    if (duration.count() > 0) {
        wake_.wait_for(lock, duration, [this] { return stopping_; });
    }
    return !stopping_;
}

// The client's port singles out the connection, since the server's port is the same for all of
// them; when none is found, nothing happens.
void FakeUpdateServer::Impl::ResetConnection(int remote_port) const {
    const int connection = LoopbackSockets::Find(port_, remote_port);
    if (connection >= 0) {
        LoopbackSockets::Reset(connection);
    }
}

// Drops the leading "/", so logged paths have the form that AddFault and RequestsFor use; the test
// for an empty path keeps substr within its bounds.
void FakeUpdateServer::Impl::Record(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back({request.method, request.path.substr(request.path.empty() ? 0 : 1),
                         request.get_header_value("Range"), request.remote_port});
}

// Picks the first entry for the path that is not used up. With one fault added for 2 requests and
// then another for every request, requests 1 and 2 get the first and later ones the second. An
// entry for every request therefore hides those added after it for the same path. The result is a
// copy, since the list may change once the lock is released.
FakeFault FakeUpdateServer::Impl::TakeFault(const std::string& path) {
    std::lock_guard lock(mutex_);
    for (FaultEntry& entry : faults_) {
        if (entry.Path == path && entry.Remaining != 0) {
            if (entry.Remaining > 0) {
                --entry.Remaining;
            }
            return entry.Fault;
        }
    }
    // A default fault misbehaves in no way, so the file is served as it is.
    return {};
}

void FakeUpdateServer::Impl::Answer(const httplib::Request& request, httplib::Response& response) {
    // The range is applied here, with the faults; httplib would apply it again.
    const_cast<httplib::Request&>(request).ranges.clear();
    const std::string path = request.path.substr(1);
    const FakeFault fault = TakeFault(path);
    // When the server stops during the stall, the worker gives up on the file so that the
    // destructor can join.
    if (!Wait(fault.StallBeforeHeaders)) {
        response.status = 503;
        return;
    }
    // Reason and Location count only together with a Status, and Reason wins over Location.
    if (fault.Status != 0 && fault.Reason) {
        AnswerByHand(request, fault.Status, *fault.Reason);
    } else if (fault.Status != 0) {
        response.status = fault.Status;
        if (!fault.Location.empty()) {
            response.set_header("Location", fault.Location);
            // A body of its own, which must never reach the file.
            response.set_content("moved", "text/plain");
        }
    } else if (const std::optional<std::string> file = FileFor(folder_, path)) {
        ServeFile(request, response, *file, fault);
    } else {
        response.status = 404;
    }
}

void FakeUpdateServer::Impl::AnswerByHand(const httplib::Request& request, int status,
                                          const std::string& reason) {
    const int connection = LoopbackSockets::Find(port_, request.remote_port);
    if (connection < 0) {
        return;
    }
    // An empty reason still leaves the space after the code, as the status line's grammar wants:
    // 503 and "" give "HTTP/1.1 503 " before the line break.
    const std::string answer = "HTTP/1.1 " + Decimal(status) + " " + reason +
                               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    // httplib's own answer then fails to go out, and it closes the connection.
    LoopbackSockets::SendAndEnd(connection, answer);
}

// Settles status, range and headers here, then leaves the bytes to a BodyWriter that httplib calls
// after this method has returned.
void FakeUpdateServer::Impl::ServeFile(const httplib::Request& request, httplib::Response& response,
                                       const std::string& file, const FakeFault& fault) {
    File opened = File::OpenRead(file);
    const std::int64_t size = opened.Length();
    ByteRange range{0, size - 1};
    response.status = 200;
    const std::string range_header = request.get_header_value("Range");
    if (!fault.IgnoreRange && !range_header.empty()) {
        const std::optional<ByteRange> asked = ParseRange(range_header, size);
        // The first position past the end is the size itself: with 100 bytes, "bytes=99-" yields
        // one byte and "bytes=100-" gets 416. For an empty file even "bytes=0-" does.
        if (asked && asked->First >= size) {
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + Decimal(size));
            return;
        }
        if (asked) {
            range = *asked;
            // Content-Range states the shifted range, so a client that asked for 100 can see that
            // it gets 99 onwards. A range from 0 has no earlier byte and stays as it is.
            if (fault.WrongRange && range.First > 0) {
                --range.First;
            }
            response.status = 206;
            response.set_header("Content-Range", "bytes " + Decimal(range.First) + "-" +
                                                     Decimal(range.Last) + "/" + Decimal(size));
        }
    }
    const std::int64_t length = range.Last - range.First + 1;
    if (length == 0 && !fault.NoContentLength) {
        // httplib sends a provider of length 0 without any length at all.
        response.set_content("", "application/octet-stream");
        return;
    }
    // Shared because the lambda must be copyable and outlive this call; the open file moves into
    // the writer and closes with its last copy.
    auto writer =
        std::make_shared<BodyWriter>(*this, request.remote_port, std::move(opened), range, fault);
    constexpr const char* kType = "application/octet-stream";
    if (fault.NoContentLength) {
        response.set_chunked_content_provider(
            kType, [writer](std::size_t, httplib::DataSink& sink) { return writer->Next(sink); });
    } else {
        // The offset and length that httplib passes are ignored: the writer keeps its own position
        // and reads the file strictly forwards.
        response.set_content_provider(static_cast<std::size_t>(length), kType,
                                      [writer](std::size_t, std::size_t, httplib::DataSink& sink) {
                                          return writer->Next(sink);
                                      });
    }
}

FakeUpdateServer::FakeUpdateServer(std::string folder, Scheme scheme,
                                   const std::string& revocation_list)
    : impl_(std::make_unique<Impl>(std::move(folder), scheme, revocation_list)) {}

// Defaulted here rather than in the header, because unique_ptr needs the complete Impl to delete
// it.
FakeUpdateServer::~FakeUpdateServer() = default;

std::string FakeUpdateServer::Url() const {
    return impl_->Url();
}

const std::string& FakeUpdateServer::CaFile() const {
    return impl_->CaFile();
}

void FakeUpdateServer::AddFault(std::string path, FakeFault fault, int times) {
    impl_->AddFault(std::move(path), std::move(fault), times);
}

void FakeUpdateServer::ClearFaults() {
    impl_->ClearFaults();
}

std::vector<FakeRequest> FakeUpdateServer::Requests() const {
    return impl_->Requests();
}

// Filters its own copy of the log, so the lock is not held during the comparison.
std::vector<FakeRequest> FakeUpdateServer::RequestsFor(std::string_view path) const {
    std::vector<FakeRequest> matching = impl_->Requests();
    std::erase_if(matching, [path](const FakeRequest& request) { return request.Path != path; });
    return matching;
}

// Keeps the "" of requests without a range, so the result has one entry for each request of the
// path.
std::vector<std::string> FakeUpdateServer::RangesFor(std::string_view path) const {
    std::vector<std::string> ranges;
    for (const FakeRequest& request : RequestsFor(path)) {
        ranges.push_back(request.Range);
    }
    return ranges;
}

void FakeUpdateServer::ClearRequests() {
    impl_->ClearRequests();
}

}  // namespace aw::test
