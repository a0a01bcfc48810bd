#include "app/CommandLine.h"

// shellapi.h needs the types of windows.h ahead of it.
#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <memory>
#include <new>
#include <string_view>

#include "updates/base/Unicode.h"

namespace aw::CommandLine {

std::vector<std::string> Arguments(int, char**) {
    int count = 0;
    const std::unique_ptr<wchar_t*, decltype(&::LocalFree)> arguments(
        ::CommandLineToArgvW(::GetCommandLineW(), &count), &::LocalFree);
    // Splitting fails only when it finds no memory.
    if (!arguments) {
        throw std::bad_alloc();
    }
    std::vector<std::string> texts;
    for (int index = 1; index < count; ++index) {
        const wchar_t* argument = arguments.get()[index];
        static_assert(sizeof(wchar_t) == sizeof(char16_t));
        texts.push_back(Unicode::FromUtf16(std::u16string_view(
            reinterpret_cast<const char16_t*>(argument), std::wcslen(argument))));
    }
    return texts;
}

}  // namespace aw::CommandLine
