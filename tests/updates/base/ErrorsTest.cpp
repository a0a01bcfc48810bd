/*
 * Checks how failures are sorted into exception types and what their messages say. The tests lean
 * on the type hierarchy, which decides which catch clause takes a failure: a missing file, an HTTP
 * failure and files in use all count as IoError, refused access doesn't, and a time-out stands
 * outside Error altogether. Types are checked with dynamic_cast or by the order of catch clauses.
 */
#include "updates/base/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace aw {
namespace {

struct ErrnoCase {
    int error_number;
    std::function<bool(const std::exception&)> is_kind;
    const char* kind;
};

// Also true for types derived from Kind, as dynamic_cast follows the bases. The pointer form gives
// null on a mismatch, where a reference cast would throw.
template <class Kind>
bool Is(const std::exception& error) {
    return dynamic_cast<const Kind*>(&error) != nullptr;
}

TEST(ErrorsTest, SystemErrorsMapOntoOneKindEach) {
    const ErrnoCase cases[] = {
        {ENOENT, Is<FileNotFoundError>, "FileNotFoundError"},
        {ENOTDIR, Is<FileNotFoundError>, "FileNotFoundError"},
        {EACCES, Is<AccessDeniedError>, "AccessDeniedError"},
        {EPERM, Is<AccessDeniedError>, "AccessDeniedError"},
        {EIO, Is<IoError>, "IoError"},
        {ENOSPC, Is<DiskFullError>, "DiskFullError"},
        {EBUSY, Is<IoError>, "IoError"},
    };
    for (const ErrnoCase& test : cases) {
        try {
            ThrowErrno(test.error_number, "/some/file");
            FAIL() << "nothing thrown for errno " << test.error_number;
        } catch (const Error& error) {
            EXPECT_TRUE(test.is_kind(error))
                << test.kind << " expected for errno " << test.error_number << ", got "
                << typeid(error).name();
            // A backward search from position 0 can match only at the start, so 0 means the
            // message begins with the path.
            EXPECT_EQ(std::string(error.what()).rfind("/some/file: ", 0), 0u) << error.what();
        }
    }
}

TEST(ErrorsTest, FileNotFoundIsAnIoErrorAndAccessDeniedIsNot) {
    EXPECT_THROW(ThrowErrno(ENOENT, "x"), IoError);
    try {
        ThrowErrno(EACCES, "x");
    } catch (const IoError&) {
        // The first matching clause wins, so this one would take the error if AccessDeniedError
        // derived from IoError.
        FAIL() << "access denied must not be an I/O error";
    } catch (const AccessDeniedError&) {
    }
}

TEST(ErrorsTest, CancellationIsNotAnError) {
    try {
        // TimeoutError derives from OperationCancelledError, so a handler for Error lets it pass.
        throw TimeoutError("no answer in time");
    } catch (const Error&) {
        FAIL() << "a time-out must not be caught as a failure";
    } catch (const OperationCancelledError& cancelled) {
        EXPECT_STREQ(cancelled.what(), "no answer in time");
    }
}

TEST(ErrorsTest, HttpStatusExceptionCarriesWhetherTheServerFailed) {
    const HttpStatusException server("GET x: 503 Service Unavailable", true);
    const HttpStatusException client("GET x: 404 Not Found", false);
    EXPECT_TRUE(server.ServerError());
    EXPECT_FALSE(client.ServerError());
    EXPECT_TRUE(Is<IoError>(client));
}

TEST(ErrorsTest, FilesInUseNameTheCountAndTheFirstThreePathsInOrder) {
    struct Case {
        std::vector<std::string> Paths;
        std::size_t Denied;  // of them, refused by their rights
        const char* Message;
    };
    // Denied chooses the wording: 0 blames another program, a count equal to the number of paths
    // blames the user's rights, and a count between names both causes. Sorting goes by bytes, so
    // upper case comes first: e, d, c, B, a gives B, a, c and an ellipsis for the other two.
    // Exactly three paths need no ellipsis.
    const Case cases[] = {
        {{"bin/game"},
         0,
         "1 file is in use by another program and could not be checked (bin/game); close it "
         "and repair again"},
        {{"b", "a"},
         0,
         "2 files are in use by another program and could not be checked (a, b); close it and "
         "repair again"},
        {{"c", "a", "b"},
         0,
         "3 files are in use by another program and could not be checked (a, b, c); close it "
         "and repair again"},
        {{"e", "d", "c", "B", "a"},
         0,
         "5 files are in use by another program and could not be checked (B, a, c, \u2026); "
         "close it and repair again"},
        {{"data/a.bin"},
         1,
         "1 file could not be checked: this user may not read it (data/a.bin); give this user "
         "the right to read it, or repair as its owner"},
        {{"e", "d", "c", "B", "a"},
         5,
         "5 files could not be checked: this user may not read them (B, a, c, \u2026); give "
         "this user the right to read them, or repair as their owner"},
        {{"b", "a"},
         1,
         "2 files could not be checked (a, b): another program holds some and this user may not "
         "read the others; close that program, give this user the right to read them, and "
         "repair again"},
    };
    for (const Case& test : cases) {
        const FilesInUseException error(test.Paths, test.Denied);
        EXPECT_EQ(std::string(error.what()), test.Message);
        std::vector<std::string> sorted = test.Paths;
        std::ranges::sort(sorted);
        // Paths gives the full sorted list, even where the message stops at three.
        EXPECT_EQ(error.Paths(), sorted);
        EXPECT_NE(dynamic_cast<const IoError*>(&error), nullptr);
    }
}

}  // namespace
}  // namespace aw
