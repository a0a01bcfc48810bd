#include "app/CommandLine.h"

// shellapi.h needs the types of windows.h ahead of it.
#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <new>

#include "updates/platform/WideText.h"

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
        texts.push_back(WideText::Narrow(arguments.get()[index]));
    }
    return texts;
}

}  // namespace aw::CommandLine
