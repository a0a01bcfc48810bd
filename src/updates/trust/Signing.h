#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "updates/base/BuildSettings.h"
#include "updates/base/Bytes.h"
#include "updates/format/SignatureFile.h"

// The channel file's signature check: the root of the update engine's trust.
namespace aw::Signing {

// Trusted release keys: key id (compared ordinally, case-sensitively) to an
// Ed25519 public key.
using KeyTable = std::map<std::string, Bytes, std::less<>>;

// The id under which the release key signs.
inline constexpr std::string_view kReleaseKeyId = "py-kikgvlr-0";
// The id under which the development key signs. Never the release key's, so
// that a signature made with the development key, whose private half is no
// secret, can never name the release key.
inline constexpr std::string_view kDevelopmentKeyId = "aw-development-0";
// The id that this build trusts: kDevelopmentKeyId in a build that trusts the
// development key, else kReleaseKeyId.
inline constexpr std::string_view kBuildKeyId =
    BuildSettings::UsesDevelopmentKey ? kDevelopmentKeyId : kReleaseKeyId;

// The keys this build trusts: kBuildKeyId with the build's public key. Built
// once, on first use, by whichever thread comes first; read-only afterwards,
// so any number of threads may use it.
const KeyTable& ReleaseKeys();

// True exactly when `signature` names the algorithm "ed25519" and a key of
// `keys` that is 32 bytes long, and its text is canonical base64 of 64 bytes
// that are a valid pure Ed25519 signature (RFC 8032) of `data` by that key.
// `data` is judged byte for byte, never normalised. Answers false for every
// bad input, including a missing key id or signature text, and never says
// which check failed; throws only std::bad_alloc.
bool Verify(std::span<const std::byte> data, const SignatureFile& signature, const KeyTable& keys);

}  // namespace aw::Signing
