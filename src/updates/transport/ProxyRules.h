#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "updates/transport/ProxyRoute.h"
#include "updates/transport/Url.h"

// The proxy lists and bypass lists of Windows' proxy settings (the form that
// WinHTTP reads and answers in), judged for one address. Plain text rules,
// the same on every platform; stateless and safe on any thread.
namespace aw::ProxyRules {

// The proxy that `proxies` names for addresses of `scheme` ("http" or
// "https"), as libcurl takes it ("http://<host>:<port>"), or none when the
// list names none for that scheme. Entries are separated by ';' or white
// space. An entry is "<host>[:<port>]", optionally with "http://" before it
// and optionally for one scheme only ("https=<host>:<port>"); the port
// defaults to 80. An entry for the address's own scheme wins over one for
// every scheme; among those, the first usable one counts. Entries for other
// schemes, of other proxy kinds ("socks=", "https://"), with a user name, or
// whose host or port is malformed are not usable.
std::optional<std::string> PickProxy(std::string_view proxies, std::string_view scheme);

// Whether the bypass list `bypass` sends `url` straight to its server.
// Entries are separated by ';' or white space and compared without regard to
// case: "<local>" matches every plain host name (without a dot, and no
// address); any other entry is a host pattern in which '*' stands for any run
// of characters ("*.example.com", "10.*", "fd00::*" or "[fd00::1]" for IPv6
// addresses), optionally with "<scheme>://" before it and ":<port>" after it
// (not after a bare IPv6 pattern), which the address must then match too.
// "<-loopback>" matches nothing here (see IsLoopback).
bool Bypasses(std::string_view bypass, const Url& url);

// Whether `bypass` holds "<-loopback>": the user wants the proxy rules to
// apply to the loopback addresses too, which otherwise always go direct.
bool ProxiesLoopback(std::string_view bypass);

// Whether `host` (as Url::Host gives it) is this machine's loopback address:
// "localhost", 127.0.0.0/8 or [::1]. No proxy can reach it.
bool IsLoopback(std::string_view host);

// The route of `url` under a proxy list and its bypass list: direct when the
// list names no proxy for the address's scheme or the bypass list matches it;
// else through that proxy.
ProxyRoute Route(std::string_view proxies, std::string_view bypass, const Url& url);

}  // namespace aw::ProxyRules
