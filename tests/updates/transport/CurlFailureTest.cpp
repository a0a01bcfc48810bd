#include "updates/transport/CurlFailure.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <typeinfo>

#include "updates/base/Errors.h"
#include "updates/transport/HttpSource.h"

namespace aw::test {
namespace {

struct CurlCase {
    CURLcode Code;
    bool RequestError;  // else InvalidOperationError
};

// What the server or the network causes is a request error, tried again;
// only what this program asked wrongly of libcurl is not.
TEST(CurlFailureTest, OnlyRequestsLibcurlCannotMakeAreNoRequestErrors) {
    const CurlCase cases[] = {
        {CURLE_UNSUPPORTED_PROTOCOL, true},  // an HTTP/0.9 reply, a redirect to ftp
        {CURLE_WEIRD_SERVER_REPLY, true},
        {CURLE_URL_MALFORMAT, true},  // a redirect to an address it cannot parse
        {CURLE_COULDNT_RESOLVE_HOST, true},
        {CURLE_COULDNT_CONNECT, true},
        {CURLE_GOT_NOTHING, true},
        {CURLE_RECV_ERROR, true},
        {CURLE_PARTIAL_FILE, true},
        {CURLE_TOO_MANY_REDIRECTS, true},
        {CURLE_PEER_FAILED_VERIFICATION, true},
        {CURLE_SSL_CONNECT_ERROR, true},
        {CURLE_NOT_BUILT_IN, false},
        {CURLE_BAD_FUNCTION_ARGUMENT, false},
        {CURLE_UNKNOWN_OPTION, false},
    };
    for (const auto& [code, request_error] : cases) {
        SCOPED_TRACE(curl_easy_strerror(code));
        try {
            CurlFailure::Throw(code, "GET x: what libcurl said");
        } catch (const std::exception& error) {
            EXPECT_EQ(typeid(error),
                      request_error ? typeid(HttpRequestError) : typeid(InvalidOperationError));
            EXPECT_EQ(std::string(error.what()), "GET x: what libcurl said");
            EXPECT_EQ(HttpSource::Transient(error, std::stop_token()), request_error);
        }
    }
}

}  // namespace
}  // namespace aw::test
