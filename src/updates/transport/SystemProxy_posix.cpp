/*
 * Gives no resolver on any call, leaving proxies to libcurl.
 */
#include "updates/transport/SystemProxy.h"

namespace aw::SystemProxy {

std::unique_ptr<ProxyResolver> Read() {
    return nullptr;
}

}  // namespace aw::SystemProxy
