#pragma once

namespace aw {

// Owner of libcurl's process-wide state. libcurl must be initialised once
// before any thread uses it, and cleaned up only when no thread can use it
// any more: at process exit.
class CurlGlobal {
public:
    // Initialises libcurl the first time it is called; later calls return at
    // once. Thread-safe. Throws HttpRequestError when libcurl cannot start.
    static void Ensure();

    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;

private:
    CurlGlobal();
    ~CurlGlobal();
};

}  // namespace aw
