#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "updates/base/Bytes.h"

// Base64 in the standard alphabet of RFC 4648, with '=' padding.
namespace aw::Base64 {

// The bytes that `text` encodes, or none unless `text` is the one canonical
// encoding of them: a length that is a multiple of 4, only alphabet characters
// (no white space, no line breaks), '=' only as the last one or two characters,
// and the unused bits of the last symbol zero. A signature must have exactly
// one spelling, so nothing lax is accepted.
std::optional<Bytes> Decode(std::string_view text);

// The canonical encoding of `bytes`, padded with '='.
std::string Encode(std::span<const std::byte> bytes);

}  // namespace aw::Base64
