/*
 * Converts between text and raw bytes: AsBytes and AsText give views over the caller's memory,
 * which must outlive them, while ToBytes makes an owning copy. No encoding is checked or changed.
 */
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace aw {

// A byte buffer: file contents, downloaded bodies, documents.
using Bytes = std::vector<std::byte>;

inline std::span<const std::byte> AsBytes(std::string_view text) noexcept {
    return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

inline std::string_view AsText(std::span<const std::byte> bytes) noexcept {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline Bytes ToBytes(std::string_view text) {
    const auto bytes = AsBytes(text);
    return Bytes(bytes.begin(), bytes.end());
}

}  // namespace aw
