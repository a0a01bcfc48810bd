#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aw::test {

// One request as the fake server received it.
struct FakeRequest {
    std::string Method;
    // The decoded URL path without its leading "/" ("channels/stable.json").
    std::string Path;
    // The Range header, "" when the request had none.
    std::string Range;
    // The client's port: requests with the same port came over one connection.
    int RemotePort = 0;

    bool operator==(const FakeRequest&) const = default;
};

// What the fake server does wrong when it answers one request. The faults of
// the body (the stall after the headers, pace, cut, reset, wrong bytes) need a
// body of at least one byte.
struct FakeFault {
    using Duration = std::chrono::milliseconds;

    // Answer this status with an empty body instead of the file (0: serve it).
    int Status = 0;
    // With Status, the Location header to send (a redirect); "" sends none.
    std::string Location{};
    // The status line's reason phrase; none sends the usual one. A phrase of
    // its own (an empty one too) is written by hand and closes the connection
    // after the answer; plain HTTP only.
    std::optional<std::string> Reason{};
    // Wait this long before the headers.
    Duration StallBeforeHeaders{0};
    // Wait this long after the headers, before the first byte of the body.
    Duration StallAfterHeaders{0};
    // Send the body in pieces of ChunkBytes, waiting ChunkInterval after each.
    Duration ChunkInterval{0};
    std::size_t ChunkBytes = 16384;
    // End the connection after this many bytes of the body (-1: no cut).
    std::int64_t CutAfter = -1;
    // End the connection with a reset (RST) rather than a close, after
    // CutAfter bytes or, without a cut, right after the headers.
    bool Reset = false;
    // Answer 200 with the whole file, whatever Range asks.
    bool IgnoreRange = false;
    // Answer a Range request with 206 for the range one byte earlier.
    bool WrongRange = false;
    // Send other bytes of the same length (every byte inverted).
    bool WrongBytes = false;
    // State no Content-Length: send the body chunked.
    bool NoContentLength = false;
};

// An HTTP(S) server on 127.0.0.1 at a free port that serves the files below a
// folder, with byte ranges ("bytes=N-" and "bytes=N-M"; 416 past the end),
// records every request, and misbehaves on request through per-path faults.
// Files are streamed from disk, never read whole. Waits (stalls, slow chunks)
// end when the server stops. Thread-safe.
class FakeUpdateServer {
public:
    enum class Scheme { Http, Https };
    static constexpr int kEveryRequest = -1;

    // Starts serving `folder`. Https uses a certificate for 127.0.0.1 and
    // "localhost" made at run time (see CaFile), which names
    // `revocation_list` as the address of its revocation list when given.
    // Throws std::runtime_error when it cannot start.
    explicit FakeUpdateServer(std::string folder, Scheme scheme = Scheme::Http,
                              const std::string& revocation_list = {});
    // Stops the server: waits end, open connections are shut down.
    ~FakeUpdateServer();
    FakeUpdateServer(const FakeUpdateServer&) = delete;
    FakeUpdateServer& operator=(const FakeUpdateServer&) = delete;

    // "http://127.0.0.1:<port>/" (or https), the address of the folder's root.
    std::string Url() const;
    // A PEM file holding the server's certificate, for clients to trust
    // (Https only; "" for Http).
    const std::string& CaFile() const;

    // Adds a fault for the file at `path` (relative to the folder, '/'-
    // separated) for its next `times` requests, or for every request. Faults
    // of one path apply in the order added, each until its count is used up.
    void AddFault(std::string path, FakeFault fault, int times = kEveryRequest);
    void ClearFaults();

    // Every request so far, in the order they arrived.
    std::vector<FakeRequest> Requests() const;
    // The requests for one path.
    std::vector<FakeRequest> RequestsFor(std::string_view path) const;
    // The Range header of each request for one path, in order ("" for none).
    std::vector<std::string> RangesFor(std::string_view path) const;
    void ClearRequests();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace aw::test
