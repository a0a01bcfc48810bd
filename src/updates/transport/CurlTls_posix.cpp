/*
 * Passes no option bits, leaving libcurl's TLS defaults as they are.
 */
#include "updates/transport/CurlTls.h"

namespace aw::CurlTls {

long SslOptions() noexcept {
    return 0;
}

}  // namespace aw::CurlTls
