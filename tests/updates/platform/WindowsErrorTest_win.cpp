/*
 * Passes Win32 error codes to WindowsError::Throw and checks the type and the message of the
 * exception that comes out, driven by a table with one row for each code.
 */
#include "updates/platform/WindowsError.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

#include "updates/base/Errors.h"

namespace aw {
namespace {

// The cast also accepts types derived from Kind, and on a pointer it yields null for other types
// instead of throwing.
template <class Kind>
bool Is(const std::exception& error) {
    return dynamic_cast<const Kind*>(&error) != nullptr;
}

struct CodeCase {
    unsigned long code;
    std::function<bool(const std::exception&)> is_kind;
    const char* kind;
};

// A full disk must never pass for another fault: the download would be tried
// again as if the network had failed.
TEST(WindowsErrorTest, Win32CodesMapOntoOneKindEach) {
    const CodeCase cases[] = {
        {ERROR_DISK_FULL, Is<DiskFullError>, "DiskFullError"},
        {ERROR_HANDLE_DISK_FULL, Is<DiskFullError>, "DiskFullError"},
        {ERROR_FILE_NOT_FOUND, Is<FileNotFoundError>, "FileNotFoundError"},
        {ERROR_PATH_NOT_FOUND, Is<FileNotFoundError>, "FileNotFoundError"},
        {ERROR_ACCESS_DENIED, Is<AccessDeniedError>, "AccessDeniedError"},
    };
    for (const CodeCase& test : cases) {
        try {
            WindowsError::Throw(test.code, "C:\\some\\file");
            // FAIL leaves the whole test, so later rows are not run; a wrong type or message only
            // marks its row and the loop goes on.
            FAIL() << "nothing thrown for code " << test.code;
        } catch (const Error& error) {
            EXPECT_TRUE(test.is_kind(error)) << test.kind << " expected for code " << test.code
                                             << ", got " << typeid(error).name();
            // Searching backwards from position 0 can match only at the start, so a result of 0
            // means that the message begins with the path.
            EXPECT_EQ(std::string(error.what()).rfind("C:\\some\\file: ", 0), 0u) << error.what();
        }
    }
}

}  // namespace
}  // namespace aw
