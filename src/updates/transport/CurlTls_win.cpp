/*
 * Loosens revocation checking alone; chain and host name checks stay in force.
 */
#include "updates/transport/CurlTls.h"

#include <curl/curl.h>

namespace aw::CurlTls {

long SslOptions() noexcept {
    return CURLSSLOPT_REVOKE_BEST_EFFORT;
}

}  // namespace aw::CurlTls
