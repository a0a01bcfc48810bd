#include "updates/transport/CurlFailure.h"

#include <curl/curl.h>

#include "updates/base/Errors.h"

namespace aw::CurlFailure {

void Throw(int code, const std::string& message) {
    switch (static_cast<CURLcode>(code)) {
        case CURLE_NOT_BUILT_IN:
        case CURLE_BAD_FUNCTION_ARGUMENT:
        case CURLE_UNKNOWN_OPTION:
            throw InvalidOperationError(message);
        default:
            // CURLE_UNSUPPORTED_PROTOCOL and CURLE_URL_MALFORMAT among them:
            // the addresses sent are checked before, so these come from a
            // server's reply or redirect.
            throw HttpRequestError(message);
    }
}

}  // namespace aw::CurlFailure
