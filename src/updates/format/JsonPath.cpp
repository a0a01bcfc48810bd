#include "updates/format/JsonPath.h"

#include <algorithm>
#include <cstdint>

#include "updates/base/Decimal.h"

namespace aw::JsonPath {

namespace {

bool IsPlainName(std::string_view name) {
    const auto letter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    return !name.empty() && letter(name.front()) &&
           std::all_of(name.begin(), name.end(),
                       [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

}  // namespace

void AppendMember(std::string& path, std::string_view name) {
    if (IsPlainName(name)) {
        path += '.';
        path += name;
        return;
    }
    static constexpr std::string_view kHex = "0123456789ABCDEF";
    path += "['";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'' || c == '\\') {
            path += '\\';
            path += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            path += "\\u00";
            path += kHex[byte >> 4];
            path += kHex[byte & 0xF];
        } else {
            path += c;
        }
    }
    path += "']";
}

void AppendIndex(std::string& path, std::size_t index) {
    path += '[';
    path += Decimal(static_cast<std::int64_t>(index));
    path += ']';
}

}  // namespace aw::JsonPath
