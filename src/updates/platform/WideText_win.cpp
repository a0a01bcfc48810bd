/*
 * Converts text between UTF-8 and UTF-16, refusing malformed UTF-8 on the way in.
 */
#include "updates/platform/WideText.h"

#include <windows.h>

#include "updates/base/Errors.h"
#include "updates/base/Unicode.h"

namespace aw::WideText {

std::wstring Wide(std::string_view text) {
    // MultiByteToWideChar fails on a zero size, so empty text would otherwise be reported as
    // invalid.
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // With no output buffer this call only measures: a four-byte UTF-8 character counts as 2
    // units, and no terminator is included.
    const int length =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length == 0) {
        throw InvalidDataError(Unicode::Printable(text) + ": not valid UTF-8");
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

std::string Narrow(std::wstring_view text) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return Unicode::FromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace aw::WideText
