#pragma once

// The TLS settings that this platform's libcurl gets with every request.
namespace aw::CurlTls {

// The bits for CURLOPT_SSL_OPTIONS. On Windows CURLSSLOPT_REVOKE_BEST_EFFORT:
// where a certificate's revocation server cannot be reached (firewalls,
// captive portals, many company and school networks), Schannel would fail
// every handshake, while Windows' own HTTP stack and browsers take that as
// no answer; a certificate known to be revoked still fails. Elsewhere none:
// libcurl's TLS library there checks no revocation by itself.
long SslOptions() noexcept;

}  // namespace aw::CurlTls
