#pragma once

#include <memory>

#include "updates/transport/ProxyResolver.h"

// The proxy use that the platform's own settings ask for.
namespace aw::SystemProxy {

// The routes of the current user's proxy settings, read now; none where
// libcurl's own handling of the environment is the platform's way (Linux:
// http_proxy, https_proxy, no_proxy). On Windows: the settings as WinHTTP
// reads them (WinHttpGetIEProxyConfigForCurrentUser), with WinHTTP answering
// for an automatic configuration (WinHttpGetProxyForUrl); settings that
// cannot be read count as none (direct). Throws nothing but std::bad_alloc.
std::unique_ptr<ProxyResolver> Read();

}  // namespace aw::SystemProxy
