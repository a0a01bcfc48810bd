#include "updates/transport/CurlGlobal.h"

#include <curl/curl.h>

#include <string>

#include "updates/base/Errors.h"

namespace aw {

CurlGlobal::CurlGlobal() {
    const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) {
        throw HttpRequestError(std::string("libcurl: ") + curl_easy_strerror(code));
    }
}

CurlGlobal::~CurlGlobal() {
    curl_global_cleanup();
}

void CurlGlobal::Ensure() {
    // A function-local static: initialised exactly once, even when several
    // threads arrive together, and destroyed after every object whose
    // construction called Ensure.
    static const CurlGlobal instance;
}

}  // namespace aw
