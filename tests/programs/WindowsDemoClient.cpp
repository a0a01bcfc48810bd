// The game client of the demo's win-x64 releases, a Windows program of its
// own (it links nothing of the launcher). It says that it runs, with its
// release's version and its working folder, on standard output and, when
// AW_DEMO_CLIENT_REPORT names a file, as a line appended to that file (a
// client started without a console has nowhere to print). It exits with the
// number in AW_DEMO_CLIENT_EXIT (0 when unset), so that a run can make it
// crash right after an update.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The demo server writes each release's version over the dots (NUL-padded,
// same length), so that every release carries another client file.
volatile const char kVersionSlot[] = "AW-DEMO-VERSION:................";
constexpr std::size_t kVersionPrefix = sizeof "AW-DEMO-VERSION:" - 1;

std::string Version() {
    std::string version;
    for (std::size_t i = kVersionPrefix; i + 1 < sizeof kVersionSlot && kVersionSlot[i] != '\0';
         ++i) {
        version += kVersionSlot[i];
    }
    return version;
}

std::string Utf8(const std::wstring& text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(),
                          size, nullptr, nullptr);
    return bytes;
}

std::string WorkingFolder() {
    std::wstring folder(::GetCurrentDirectoryW(0, nullptr), L'\0');
    folder.resize(::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return Utf8(folder);
}

void AppendLine(const char* path, const std::string& line) {
    if (FILE* file = std::fopen(path, "ab")) {
        std::fputs(line.c_str(), file);
        std::fclose(file);
    }
}

}  // namespace

int main() {
    const std::string line =
        "the Ashfen Warden demo client " + Version() + " is running in " + WorkingFolder() + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    if (const char* report = std::getenv("AW_DEMO_CLIENT_REPORT"); report && *report) {
        AppendLine(report, line);
    }
    const char* exit_code = std::getenv("AW_DEMO_CLIENT_EXIT");
    return exit_code ? std::atoi(exit_code) : 0;
}
