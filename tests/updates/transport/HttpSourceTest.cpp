/*
 * Checks the results and the retry rules of HttpSource, mostly through a table of transfers. For
 * each row TransferTest sets up the server's faults and a partial target, runs one read or
 * download, and then compares the Range headers sent, the pauses taken, the bytes reported, the
 * error and the file left on disk. The tests after the table cover time limits that run out on
 * every attempt, and call the two decisions behind the retries directly: Ensure turns a status
 * into an error, and Transient says whether an error is worth another attempt.
 */
#include "updates/transport/HttpSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "HttpSourceFixture.h"
#include "support/Throws.h"
#include "updates/base/BuildSettings.h"
#include "updates/base/Errors.h"

namespace aw::test {
namespace {

using namespace std::chrono_literals;

// Selects the call that TransferTest::Run makes, and with it the fields of the row that count: a
// read uses MaxBytes, a download uses Size, Partial and Progress.
enum class Call { Read, Download };

// One row of the table below. The defaults describe a download of the whole test file that
// succeeds without a pause, but the default Ranges expects no request at all, so a row that does
// send one has to say so, if only with {""}. Designated initializers must follow the order of the
// members.
struct TransferCase {
    const char* Name;
    Call Operation = Call::Download;
    // Each fault comes with the number of requests it applies to; kAlways stands for no limit.
    std::vector<std::pair<FakeFault, int>> Faults{};
    // The target starts as the file's first N bytes (junk past its end).
    std::optional<std::int64_t> Partial{};
    std::string Path = kPath;
    std::int64_t Size = kSize;  // the size a download is told to expect
    // The length of the file's start that a successful download leaves.
    std::int64_t Left = kSize;
    std::int64_t MaxBytes = kSize;  // the cap of a read
    // The Range header of each request, in order ("" for none).
    std::vector<std::string> Ranges{};
    // The pauses before the attempts after the first, in retry delays.
    std::vector<int> Pauses{};
    // The error's kind and message; none for a success with the file's content.
    std::string ErrorKind{};
    // Compared in full with what(), not just as a prefix.
    std::string Message{};
    // Bytes reported through progress, or -1 to leave unchecked.
    std::int64_t Progress = -1;
    // The call ends with no target on disk.
    bool TargetDeleted = false;
    // The row is about a time limit, so the source gets the fixture's short
    // ones; the others get generous limits, so that a busy machine cannot
    // turn their transfers into stalls.
    bool ShortLimits = false;
};

// GoogleTest prints a parameter through this operator when a case fails; without it the output
// would be a dump of the object's bytes.
std::ostream& operator<<(std::ostream& out, const TransferCase& c) {
    return out << c.Name;
}

// No reason and an empty one differ: Status(503) is answered with the usual "Service Unavailable",
// while Status(404, "") sends no phrase, and the error message then ends in "404 " with the space.
FakeFault Status(int status, std::optional<std::string> reason = std::nullopt) {
    FakeFault fault;
    fault.Status = status;
    fault.Reason = std::move(reason);
    return fault;
}

// Ends the body after `after` bytes, so a resumed download asks for the rest from that offset:
// after Cut(100000, false) the next Range is "bytes=100000-".
FakeFault Cut(std::int64_t after, bool reset) {
    FakeFault fault;
    fault.CutAfter = after;
    fault.Reset = reset;
    return fault;
}

// A duration of 0s leaves that stall out, so a row can place the silence on either side of the
// headers.
FakeFault Stall(FakeFault::Duration before_headers, FakeFault::Duration after_headers) {
    FakeFault fault;
    fault.StallBeforeHeaders = before_headers;
    fault.StallAfterHeaders = after_headers;
    return fault;
}

// The first piece is sent without waiting: with 65536 bytes and 30 s the client has 65536 bytes
// when it gives up, and resumes from there.
FakeFault Paced(std::size_t chunk_bytes, FakeFault::Duration interval) {
    FakeFault fault;
    fault.ChunkBytes = chunk_bytes;
    fault.ChunkInterval = interval;
    return fault;
}

// Sets one bool of the fault, chosen by a pointer to member such as &FakeFault::IgnoreRange.
template <class Flag>
FakeFault With(Flag FakeFault::*member) {
    FakeFault fault;
    fault.*member = true;
    return fault;
}

constexpr int kAlways = FakeUpdateServer::kEveryRequest;
// Six requests are the first attempt and five retries. None has a Range, because a failed status
// leaves nothing on disk to continue.
const std::vector<std::string> kSixPlain(6, "");
// The pauses grow by one retry delay at a time: 1000 ms, 2000 ms and so on up to 5000 ms.
const std::vector<int> kFivePauses = {1, 2, 3, 4, 5};
const std::string kServiceUnavailable = "GET objects/ab/file: 503 Service Unavailable";

// A download asks from the length of its target. With 200000 bytes on disk and 200100 expected, it
// sends "bytes=200000-", gets a 416, and starts over without a Range and without a pause. If five
// 503s have used up the other attempts, that 416 is final and the target is deleted. A body that
// runs past the expected size stops one byte after it, which is enough to show that it is too
// long: resuming at 50000 with size 60000 leaves 60001 bytes and reports 10001.
const TransferCase kTransferCases[] = {
    {.Name = "WholeFile", .Ranges = {""}, .Progress = kSize},
    {.Name = "PartialTargetIsContinued",
     .Partial = 50000,
     .Ranges = {"bytes=50000-"},
     .Progress = kSize - 50000},
    {.Name = "CutBodyResumesWhereItStopped",
     .Faults = {{Cut(100000, false), 1}},
     .Ranges = {"", "bytes=100000-"},
     .Pauses = {1},
     .Progress = kSize},
    {.Name = "ResetConnectionResumesWhereItStopped",
     .Faults = {{Cut(70000, true), 1}},
     .Ranges = {"", "bytes=70000-"},
     .Pauses = {1},
     .Progress = kSize},
    {.Name = "ServerErrorFiveTimesThenSuccess",
     .Faults = {{Status(503), 5}},
     .Ranges = kSixPlain,
     .Pauses = kFivePauses},
    {.Name = "ServerErrorSixTimesFails",
     .Faults = {{Status(503), kAlways}},
     .Ranges = kSixPlain,
     .Pauses = kFivePauses,
     .ErrorKind = "HttpStatusException",
     .Message = kServiceUnavailable},
    {.Name = "NotFoundIsNotRetried",
     .Path = "objects/missing",
     .Ranges = {""},
     .ErrorKind = "HttpStatusException",
     .Message = "GET objects/missing: 404 Not Found"},
    {.Name = "ReasonPhraseIsTheServers",
     .Faults = {{Status(410, "Gone Fishing"), kAlways}},
     .Ranges = {""},
     .ErrorKind = "HttpStatusException",
     .Message = "GET objects/ab/file: 410 Gone Fishing"},
    {.Name = "NoReasonPhrase",
     .Faults = {{Status(404, ""), kAlways}},
     .Ranges = {""},
     .ErrorKind = "HttpStatusException",
     .Message = "GET objects/ab/file: 404 "},
    {.Name = "StallBeforeHeadersThenSuccess",
     .Faults = {{Stall(30s, 0s), 1}},
     .Ranges = {"", ""},
     .Pauses = {1},
     .ShortLimits = true},
    {.Name = "StallAfterHeadersThenSuccess",
     .Faults = {{Stall(0s, 30s), 1}},
     .Ranges = {"", ""},
     .Pauses = {1},
     .ShortLimits = true},
    {.Name = "StallInsideTheBodyResumes",
     .Faults = {{Paced(65536, 30s), 1}},
     .Ranges = {"", "bytes=65536-"},
     .Pauses = {1},
     .Progress = kSize,
     .ShortLimits = true},
    {.Name = "TrickleNeverTripsTheStallLimit",
     .Faults = {{Paced(10000, 50ms), 1}},
     .Ranges = {""},
     .Progress = kSize,
     .ShortLimits = true},
    {.Name = "IgnoredRangeRewritesTheTarget",
     .Faults = {{With(&FakeFault::IgnoreRange), kAlways}},
     .Partial = 50000,
     .Ranges = {"bytes=50000-"},
     .Progress = kSize},
    {.Name = "MisplacedRangeNeverReachesTheTarget",
     .Faults = {{With(&FakeFault::WrongRange), kAlways}},
     .Partial = 50000,
     .Ranges = std::vector<std::string>(6, "bytes=50000-"),
     .Pauses = kFivePauses,
     .ErrorKind = "IoError",
     .Message = "GET objects/ab/file: 206 for \"bytes 49999-199999/200000\", asked from byte 50000",
     .Progress = 0},
    {.Name = "RangeNotSatisfiableStartsOverAtOnce",
     .Partial = kSize,
     .Size = kSize + 100,
     .Ranges = {"bytes=200000-", ""},
     .Progress = kSize},
    {.Name = "RangeNotSatisfiableWithoutRangeFails",
     .Faults = {{Status(416), kAlways}},
     .Partial = 50000,
     .Ranges = {"bytes=50000-", ""},
     .ErrorKind = "HttpStatusException",
     .Message = "GET objects/ab/file: 416 Range Not Satisfiable",
     .TargetDeleted = true},
    {.Name = "RangeNotSatisfiableOnTheLastAttemptFails",
     .Faults = {{Status(503), 5}},
     .Partial = kSize,
     .Size = kSize + 100,
     .Ranges = std::vector<std::string>(6, "bytes=200000-"),
     .Pauses = kFivePauses,
     .ErrorKind = "HttpStatusException",
     .Message = "GET objects/ab/file: 416 Range Not Satisfiable",
     .TargetDeleted = true},
    {.Name = "CompleteTargetSendsNothing", .Partial = kSize, .Ranges = {}, .Progress = 0},
    {.Name = "LongerTargetStartsOver", .Partial = kSize + 10, .Ranges = {""}, .Progress = kSize},
    {.Name = "BodyPastTheSizeEndsOneByteAfterIt",
     .Size = 1000,
     .Left = 1001,
     .Ranges = {""},
     .Progress = 1001},
    {.Name = "ResumedBodyPastTheSizeEndsOneByteAfterIt",
     .Partial = 50000,
     .Size = 60000,
     .Left = 60001,
     .Ranges = {"bytes=50000-"},
     .Progress = 10001},
    {.Name = "EmptyFileIsStillRequested", .Partial = 0, .Path = "empty", .Size = 0, .Ranges = {""}},
    {.Name = "RefusedPathSendsNothing",
     .Path = "objects/../file",
     .Ranges = {},
     .ErrorKind = "InvalidDataError",
     .Message = "refused path \"objects/../file\": a '..' segment"},
    {.Name = "ReadWholeFile", .Operation = Call::Read, .Ranges = {""}},
    {.Name = "ReadExactlyTheCapWithoutLength",
     .Operation = Call::Read,
     .Faults = {{With(&FakeFault::NoContentLength), kAlways}},
     .Ranges = {""}},
    {.Name = "ReadLengthAboveTheCapIsRefusedBeforeTheBody",
     .Operation = Call::Read,
     .Faults = {{Stall(0s, 30s), kAlways}},
     .MaxBytes = kSize - 1,
     .Ranges = {""},
     .ErrorKind = "InvalidDataError",
     .Message = "objects/ab/file is bigger than 199999 bytes"},
    {.Name = "ReadBodyAboveTheCapWithoutLength",
     .Operation = Call::Read,
     .Faults = {{With(&FakeFault::NoContentLength), kAlways}},
     .MaxBytes = kSize - 1,
     .Ranges = {""},
     .ErrorKind = "InvalidDataError",
     .Message = "objects/ab/file is bigger than 199999 bytes"},
    {.Name = "ReadLimitThenSuccess",
     .Operation = Call::Read,
     .Faults = {{Stall(30s, 0s), 1}},
     .Ranges = {"", ""},
     .Pauses = {1},
     .ShortLimits = true},
    {.Name = "ReadServerErrorThenSuccess",
     .Operation = Call::Read,
     .Faults = {{Status(500), 2}},
     .Ranges = {"", "", ""},
     .Pauses = {1, 2}},
};

// Joins the fixture's server and recorded pauses with a table row as parameter. GoogleTest builds
// a new object for each row, so faults, pauses and counters start afresh.
class TransferTest : public HttpSourceTest, public ::testing::WithParamInterface<TransferCase> {
protected:
    // Runs the case's call; returns the error it threw, or null.
    std::exception_ptr Run(const TransferCase& c, const std::string& target, Bytes& read) {
        // Rows about a limit run into 500 ms without data or 1000 ms for a read; the rest get 30 s
        // and 60 s.
        HttpSource source(*Url::Parse(server_.Url()),
                          c.ShortLimits ? ShortLimitSettings() : Settings());
        try {
            if (c.Operation == Call::Read) {
                // The cap is inclusive: 200000 bytes pass with a cap of 200000, and with 199999
                // the read fails as invalid data, which is not retried.
                read = source.ReadAsync(c.Path, c.MaxBytes, {});
            } else {
                source.DownloadAsync(c.Path, target, c.Size,
                                     [this](std::int64_t count) {
                                         // Adds up over the attempts of the call. A body cut at
                                         // 100000 and then resumed gives 100000 + 100000, the same
                                         // total as an unbroken download.
                                         progress_ += count;
                                         largest_chunk_ = std::max(largest_chunk_, count);
                                     },
                                     {});
            }
        } catch (...) {
            // Handed back instead of thrown on, so that the checks of requests, pauses and files
            // also run for rows that expect an error.
            return std::current_exception();
        }
        return nullptr;
    }

    std::int64_t progress_ = 0;
    std::int64_t largest_chunk_ = 0;
};

TEST_P(TransferTest, GivesItsResultAfterItsRequests) {
    const TransferCase& c = GetParam();
    // Name is a plain char pointer; the string_view makes this a comparison of text and not of
    // addresses.
    if (c.Name == std::string_view("TrickleNeverTripsTheStallLimit") &&
        BuildSettings::Platform == "win-x64") {
        GTEST_SKIP() << "under Wine the paced answer stalls past the 500 ms limit after its first "
                        "chunks in every run; the trickle is left to Linux and a real Windows";
    }
    for (const auto& [fault, times] : c.Faults) {
        server_.AddFault(c.Path, fault, times);
    }
    const std::string target = temp_ / "target.part";
    // A Partial of 0 creates an empty target, which is not the same as having no target.
    if (c.Partial) {
        FileSystem::WriteAllBytes(target, Prefix(*c.Partial));
    }
    Bytes read;
    const std::exception_ptr error = Run(c, target, read);

    // Compares number and order together, so an extra or a lacking attempt fails here as well.
    EXPECT_EQ(server_.RangesFor(c.Path), c.Ranges);
    std::vector<std::chrono::milliseconds> pauses;
    for (int multiple : c.Pauses) {
        // 1000 ms is the RetryDelay of Settings(), which ShortLimitSettings() leaves unchanged.
        // Both places have to change together.
        pauses.push_back(multiple * 1000ms);
    }
    EXPECT_EQ(pauses_, pauses);
    if (c.ErrorKind.empty()) {
        // Left differs from the full size where the body runs past the expected one: with Size
        // 1000 the file on disk holds the first 1001 bytes.
        const Bytes expected = c.Path == "empty" ? Bytes() : Pattern(c.Left);
        // Rethrowing lets GoogleTest report the error's own text, and skips the comparison with a
        // target that may not exist.
        if (error) {
            ADD_FAILURE() << "unexpected error";
            std::rethrow_exception(error);
        }
        EXPECT_EQ(c.Operation == Call::Read ? read : FileSystem::ReadAllBytes(target), expected);
    } else {
        // Has to stop the test here, since rethrowing a null exception_ptr is undefined.
        ASSERT_TRUE(error) << "expected " << c.ErrorKind;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& thrown) {
            EXPECT_EQ(KindOf(thrown), c.ErrorKind);
            EXPECT_EQ(std::string(thrown.what()), c.Message);
        }
    }
    if (c.Progress >= 0) {
        EXPECT_EQ(progress_, c.Progress);
    }
    // Progress has to come in pieces of at most 64 KiB, not in one lump at the end. A read reports
    // none, so for it the value stays 0.
    EXPECT_LE(largest_chunk_, 65536);
    if (c.TargetDeleted) {
        EXPECT_FALSE(FileSystem::EntryExists(target));
    }
    // Applies to failed rows too: a body from the wrong offset, for example, must leave the 50000
    // bytes that were there untouched. Without a target there is no length, and the check is
    // skipped.
    if (const auto left = FileSystem::FileLength(target); left && *left <= kSize) {
        // Whatever stays on disk is the start of the file, for the next call to continue.
        EXPECT_EQ(FileSystem::ReadAllBytes(target), Prefix(*left));
    }
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TransferTest, ::testing::ValuesIn(kTransferCases),
                         [](const auto& case_info) { return std::string(case_info.param.Name); });

TEST_F(HttpSourceTest, TimeLimitOnEveryAttemptIsATimeout) {
    // The stall of 30 s outlasts the 50 ms limits below by far, so no attempt gets as far as the
    // headers.
    server_.AddFault(kPath, Stall(30s, 0s));
    HttpSourceSettings settings = Settings();
    // Both limits are equal, yet the messages differ: a read is measured as a whole against
    // ReadLimit, a download by the time without data against StallLimit.
    settings.StallLimit = 50ms;
    settings.ReadLimit = 50ms;
    const HttpSource source(*Url::Parse(server_.Url()), settings);

    EXPECT_EQ(ThrownMessage<TimeoutError>([&] { source.ReadAsync(kPath, kSize, {}); }),
              "GET objects/ab/file: not finished within 50 ms");
    EXPECT_EQ(ThrownMessage<TimeoutError>(
                  [&] { source.DownloadAsync(kPath, temp_ / "target", kSize, {}, {}); }),
              "GET objects/ab/file: no data for 50 ms");
    // Six attempts each; on a loaded machine an attempt may run out before the
    // server has even seen its request, so the server may count fewer.
    EXPECT_LE(server_.RequestsFor(kPath).size(), 12u);
    // Two calls with five pauses each. The client records them itself, so this count is exact even
    // where the server's is not.
    EXPECT_EQ(pauses_.size(), 10u);
}

// Expected is the answer while nobody has asked to stop; after a stop request the answer is false
// in every row.
struct TransientCase {
    const char* Name;
    std::exception_ptr Error;
    bool Expected;
};

TEST(HttpSourceTransientTest, RetriesNetworkAndServerTroubleOnly) {
    const TransientCase cases[] = {
        {"IoError", std::make_exception_ptr(IoError("disk")), true},
        {"EndOfStream", std::make_exception_ptr(EndOfStreamError("cut")), true},
        {"DiskFull", std::make_exception_ptr(DiskFullError("a.part: No space left on device")),
         false},
        {"ServerStatus", std::make_exception_ptr(HttpStatusException("GET a: 500 x", true)), true},
        {"ClientStatus", std::make_exception_ptr(HttpStatusException("GET a: 404 x", false)),
         false},
        {"RequestError", std::make_exception_ptr(HttpRequestError("reset")), true},
        {"OwnTimeLimit", std::make_exception_ptr(TimeoutError("slow")), true},
        {"Cancelled", std::make_exception_ptr(OperationCancelledError()), true},
        {"InvalidData", std::make_exception_ptr(InvalidDataError("too big")), false},
        {"AccessDenied", std::make_exception_ptr(AccessDeniedError("no")), false},
        {"Other", std::make_exception_ptr(std::runtime_error("bug")), false},
    };
    // A token whose stop is already requested. It overrules the kind of the error, so a cancelled
    // call does not go into another attempt.
    std::stop_source cancelled;
    cancelled.request_stop();
    for (const TransientCase& c : cases) {
        try {
            // Throwing and catching turns the stored pointer into a reference that keeps the
            // error's dynamic type, which the answer depends on.
            std::rethrow_exception(c.Error);
        } catch (const std::exception& error) {
            // An empty token can never be stopped, so here the kind of the error alone decides.
            // Even a cancellation error counts as transient then, because the caller did not ask
            // for it.
            EXPECT_EQ(HttpSource::Transient(error, {}), c.Expected) << c.Name;
            EXPECT_FALSE(HttpSource::Transient(error, cancelled.get_token())) << c.Name;
        }
    }
}

struct EnsureCase {
    int Status;
    const char* Reason;
    const char* Message;  // "" when the status passes
    // Not looked at in rows where the status passes.
    bool ServerError;
};

// The rows sit on the edges of the ranges: 199 fails and 200 passes, 299 passes, 499 is not a
// server error and 500 is. An unfollowed 304 is an error like any other status outside 200 to 299.
TEST(HttpSourceEnsureTest, PassesSuccessesAndNamesEverythingElse) {
    const EnsureCase cases[] = {
        {200, "OK", "", false},
        {206, "Partial Content", "", false},
        {299, "", "", false},
        {199, "Early", "GET p/q: 199 Early", false},
        {304, "Not Modified", "GET p/q: 304 Not Modified", false},
        {404, "Not Found", "GET p/q: 404 Not Found", false},
        {499, "", "GET p/q: 499 ", false},
        {500, "Internal Server Error", "GET p/q: 500 Internal Server Error", true},
        {503, "Busy Right Now", "GET p/q: 503 Busy Right Now", true},
    };
    for (const EnsureCase& c : cases) {
        HttpResponseHead head;
        head.Status = c.Status;
        head.Reason = c.Reason;
        // An empty message marks a row that must pass; it has no exception to examine, so the loop
        // moves on.
        if (*c.Message == '\0') {
            EXPECT_NO_THROW(HttpSource::Ensure(head, "p/q")) << c.Status;
            continue;
        }
        try {
            HttpSource::Ensure(head, "p/q");
            ADD_FAILURE() << c.Status << " passed";
        } catch (const HttpStatusException& error) {
            EXPECT_EQ(std::string(error.what()), c.Message);
            // This flag decides about retries: in the table above a 503 is requested six times and
            // a 404 once.
            EXPECT_EQ(error.ServerError(), c.ServerError) << c.Status;
        }
    }
}

}  // namespace
}  // namespace aw::test
