#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LauncherFixture.h"
#include "updates/base/Bytes.h"
#include "updates/platform/FileSystem.h"
#include "updates/platform/UniqueHandle.h"
#include "updates/platform/WideText.h"

// The launcher's arguments as Windows hands them over: UTF-16 that need not
// be valid.
namespace aw {
namespace {

using WideText::Wide;

class CommandLineTest : public test::LauncherFixture {
protected:
    // Runs the launcher copy with the raw `arguments`, its standard output
    // going to `output_`. Returns its exit code.
    DWORD RunRaw(const std::wstring& arguments) const {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        const UniqueHandle output(::CreateFileW(Wide(output_).c_str(), GENERIC_WRITE, 0,
                                                &inheritable, CREATE_ALWAYS, 0, nullptr));
        EXPECT_TRUE(output);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output.Get();
        startup.hStdError = output.Get();
        std::wstring line = L"\"" + Wide(launcher_.Path()) + L"\" " + arguments;
        PROCESS_INFORMATION started{};
        EXPECT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                     nullptr, nullptr, &startup, &started));
        const UniqueHandle process(started.hProcess);
        const UniqueHandle thread(started.hThread);
        ::WaitForSingleObject(process.Get(), 120'000);
        DWORD code = 0;
        ::GetExitCodeProcess(process.Get(), &code);
        return code;
    }

    std::string output_ = temp_ / "output";
};

// Windows allows a name with an unpaired surrogate; read as a replacement
// character, it would name another folder.
TEST_F(CommandLineTest, ARootThatIsNoValidUtf16IsRefusedAndNothingIsMade) {
    const std::string parent = FileSystem::FullPath(temp_ / "roots");
    FileSystem::CreateDirectories(parent);
    const std::wstring root = Wide(parent) + L"\\a\xD800z";
    EXPECT_EQ(RunRaw(L"--root \"" + root + L"\" --no-start --url http://127.0.0.1:9/"), 1u);
    EXPECT_EQ(AsText(FileSystem::ReadAllBytes(output_)),
              "failed: " + parent + "\\a\uFFFD\uFFFD\uFFFDz: not valid UTF-8\r\n");
    EXPECT_EQ(FileSystem::ListEntries(parent), std::vector<std::string>{});
}

}  // namespace
}  // namespace aw
