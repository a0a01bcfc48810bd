#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include "support/FakeUpdateServer.h"
#include "support/TempDir.h"
#include "updates/base/Bytes.h"
#include "updates/base/Errors.h"
#include "updates/platform/FileSystem.h"
#include "updates/transport/HttpSource.h"

namespace aw::test {

inline constexpr std::int64_t kSize = 200000;
inline constexpr const char* kPath = "objects/ab/file";

// Bytes that differ from their neighbours, so that a shifted or repeated
// piece shows.
inline Bytes Pattern(std::int64_t size) {
    Bytes bytes(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::byte>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

// The test file's first `length` bytes, followed by junk past its end.
inline Bytes Prefix(std::int64_t length) {
    Bytes bytes = Pattern(std::min(length, kSize));
    bytes.resize(static_cast<std::size_t>(length), std::byte{'x'});
    return bytes;
}

// `url` of the test server with its host 127.0.0.1 named "localhost": curl's
// Schannel matches a host against a certificate's DNS names only.
inline std::string ByName(std::string url) {
    const std::size_t host = url.find("127.0.0.1");
    return host == std::string::npos ? url : url.replace(host, 9, "localhost");
}

// The name of an error's kind, the most derived one that the transport uses.
inline std::string KindOf(const std::exception& error) {
    if (dynamic_cast<const HttpStatusException*>(&error))
        return "HttpStatusException";
    if (dynamic_cast<const FileNotFoundError*>(&error))
        return "FileNotFoundError";
    if (dynamic_cast<const IoError*>(&error))
        return "IoError";
    if (dynamic_cast<const InvalidDataError*>(&error))
        return "InvalidDataError";
    if (dynamic_cast<const HttpRequestError*>(&error))
        return "HttpRequestError";
    if (dynamic_cast<const TimeoutError*>(&error))
        return "TimeoutError";
    if (dynamic_cast<const OperationCancelledError*>(&error))
        return "OperationCancelledError";
    return typeid(error).name();
}

// A server with the test file at kPath (and an empty file "empty"), and
// sources whose pauses between attempts are recorded instead of waited. Their
// time limits are patient, so that a loaded machine (the sanitizers, Wine)
// never makes an extra attempt; the tests of the limits take short ones.
class HttpSourceTest : public ::testing::Test {
protected:
    using Clock = std::chrono::steady_clock;

    HttpSourceTest() : server_(temp_ / "site") {
        FileSystem::CreateDirectories(temp_ / "site/objects/ab");
        FileSystem::WriteAllBytes(temp_ / (std::string("site/") + kPath), Pattern(kSize));
        FileSystem::WriteAllBytes(temp_ / "site/empty", {});
    }

    HttpSourceSettings Settings() {
        using namespace std::chrono_literals;
        HttpSourceSettings settings;
        settings.RetryDelay = 1000ms;
        settings.StallLimit = 30s;
        settings.ReadLimit = 60s;
        settings.Pause = [this](Clock::duration pause, const std::stop_token&) {
            pauses_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(pause));
            return true;
        };
        return settings;
    }

    // Settings() with limits short enough for a test to run into them.
    HttpSourceSettings ShortLimitSettings() {
        using namespace std::chrono_literals;
        HttpSourceSettings settings = Settings();
        settings.StallLimit = 500ms;
        settings.ReadLimit = 1000ms;
        return settings;
    }

    HttpSource Source() { return HttpSource(*Url::Parse(server_.Url()), Settings()); }

    TempDir temp_;
    FakeUpdateServer server_;
    std::vector<std::chrono::milliseconds> pauses_;
};

}  // namespace aw::test
