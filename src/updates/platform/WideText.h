#pragma once

#include <string>
#include <string_view>

// UTF-8 and the UTF-16 of the Windows API. Windows only.
namespace aw::WideText {

// `text` as UTF-16. Throws InvalidDataError when it is not valid UTF-8.
std::wstring Wide(std::string_view text);

// `text` as UTF-8 (Unicode::FromUtf16): a name that is not valid UTF-16
// stays invalid, so that it is refused wherever it is used, and never stands
// for another entry's name.
std::string Narrow(std::wstring_view text);

}  // namespace aw::WideText
