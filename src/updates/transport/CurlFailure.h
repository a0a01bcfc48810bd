#pragma once

#include <string>

// What a libcurl transfer that failed becomes.
namespace aw::CurlFailure {

// Throws the error for the libcurl result `code` (a CURLcode other than
// CURLE_OK and the cancellation CURLE_ABORTED_BY_CALLBACK) with `message`:
// InvalidOperationError when libcurl cannot make such a request at all (a
// feature it was built without, an option or argument it does not take),
// which is this program's fault and no retry mends; HttpRequestError, which
// is transient, for everything that the server or the network causes. That
// includes the codes of a reply libcurl cannot read (a weird reply, HTTP/0.9,
// an HTTP version it does not speak) and of a redirect to an address it
// cannot parse or to a scheme other than http and https.
[[noreturn]] void Throw(int code, const std::string& message);

}  // namespace aw::CurlFailure
