// The HTTP transport against the byte-range server on 127.0.0.1: the
// opening, one range, long ranges split, neighbours merged, several ranges
// in one request and the fall back where a server does not serve them, a
// file changed between requests, answers that lie about their lengths or
// ranges, the statuses of failure, and the counters.
#include "zipdir/http_ranges.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "tests/zipdir/http_fixture.h"

namespace {

using httptest::BytesOf;
using httptest::HttpTest;
using httptest::MiB;
using httptest::Pattern;
using testsupport::LoggedRequest;
using zipdir::FetchRange;
using zipdir::FetchRanges;
using zipdir::HttpError;
using zipdir::HttpOptions;
using zipdir::HttpOutcome;
using zipdir::HttpSource;
using zipdir::MultipartSupport;
using zipdir::OpenHttp;
using zipdir::WantedRange;

// Well above TailAsked, so the ranges fetched near the front lie outside the tail that the opening
// already brought.
constexpr std::size_t FileSize = 200'000;
// Sent as the suffix range of the opening. The 1000-byte files of some tests are shorter than
// this, so for them the tail is the whole file.
constexpr int64_t TailAsked = 4096;

class Opening : public HttpTest {};

TEST_F(Opening, TellsTheSizeTheTailAndTheValidatorFromOneRequest) {
  // The three sizes are a file longer than the tail, one shorter and an empty one. The single
  // request has to give the right size in each case, though the suffix range asks for more bytes
  // than the last two files have.
  for (const std::size_t size : {FileSize, std::size_t{1000}, std::size_t{0}}) {
    SCOPED_TRACE(size);
    const auto server = Serve(size);
    ASSERT_TRUE(server->Running);
    HttpSource source;
    const HttpOutcome outcome = OpenHttp(source, server->Url("/a.zip"), {}, TailAsked);
    ASSERT_EQ(outcome.Error, HttpError::None) << outcome.Message;
    EXPECT_EQ(outcome.Message, "");
    EXPECT_EQ(source.Size, static_cast<int64_t>(size));
    const std::string file = Pattern(size);
    // The min keeps the unsigned subtraction from wrapping: 200000 gives substr(195904), while
    // 1000 and 0 both give substr(0), the whole file.
    EXPECT_EQ(BytesOf(source.Tail), file.substr(size - std::min<std::size_t>(size, TailAsked)));
    EXPECT_TRUE(source.ServesRanges);
    EXPECT_EQ(source.Requests, 1u);
    const std::vector<LoggedRequest> log = server->Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Range, "bytes=-4096");
    EXPECT_EQ(log[0].IfRange, "") << "the opening has no validator to send yet";
    // The empty file is left out: nothing is required of its validator here.
    if (size > 0) {
      EXPECT_EQ(source.IfRange, source.ETag);
    }
  }
}

// ETag and LastModified say whether the opening's answer carries each validator; IfRangeIsETag
// says which of them later requests send.
struct ValidatorCase {
  const char* Faults;
  bool ETag;
  bool LastModified;
  bool IfRangeIsETag;  // else Last-Modified, or nothing when there is none
};

class Validators : public HttpTest, public testing::WithParamInterface<ValidatorCase> {};

TEST_P(Validators, GiveTheIfRangeOfLaterRequests) {
  const ValidatorCase& c = GetParam();
  const auto server = Serve(FileSize);
  ASSERT_TRUE(server->Running);
  HttpSource source;
  ASSERT_EQ(OpenHttp(source, server->Url(std::string("/a.zip?fault=") + c.Faults), {}, TailAsked).Error,
            HttpError::None);
  EXPECT_EQ(!source.ETag.empty(), c.ETag);
  EXPECT_EQ(!source.LastModified.empty(), c.LastModified);
  // With no validators both sides are empty, and the later request is expected to be logged with
  // an empty If-Range as well.
  EXPECT_EQ(source.IfRange, c.IfRangeIsETag ? source.ETag : source.LastModified);
  std::vector<uint8_t> bytes(10);
  ASSERT_EQ(FetchRange(source, 100, bytes.data(), bytes.size()).Error, HttpError::None);
  EXPECT_EQ(server->Log().back().IfRange, source.IfRange);
}

// The weak ETag is kept in the source but not sent: If-Range needs a strong validator, so
// Last-Modified takes its place.
INSTANTIATE_TEST_SUITE_P(Kinds, Validators,
                         testing::Values(ValidatorCase{"", true, true, true},
                                         ValidatorCase{"no-etag", false, true, false},
                                         ValidatorCase{"weak-etag", true, true, false},
                                         ValidatorCase{"no-validators", false, false, false}));

class Fetching : public HttpTest {};

TEST_F(Fetching, OneRangeGoesStraightToItsBuffer) {
  const auto server = Serve(FileSize);
  ASSERT_TRUE(server->Running);
  HttpSource source;
  ASSERT_EQ(OpenHttp(source, server->Url("/a.zip?delay=50"), {}, TailAsked).Error, HttpError::None);
  std::vector<uint8_t> bytes(5000);
  const HttpOutcome outcome = FetchRange(source, 1000, bytes.data(), bytes.size());
  ASSERT_EQ(outcome.Error, HttpError::None) << outcome.Message;
  EXPECT_EQ(BytesOf(bytes), Pattern(FileSize).substr(1000, 5000));
  const std::vector<LoggedRequest> log = server->Log();
  ASSERT_EQ(log.size(), 2u);
  // 5000 bytes from 1000 on end at 5999, as the last byte is named inclusively.
  EXPECT_EQ(log[1].Range, "bytes=1000-5999");
  EXPECT_EQ(log[1].IfRange, source.ETag);
  EXPECT_EQ(source.Requests, 2u);
  // The counter covers the opening as well: 4096 bytes of tail and the 5000 asked for, with the
  // header bytes of the answers not counted.
  EXPECT_EQ(source.BytesFetched, static_cast<uint64_t>(TailAsked + 5000));
}

TEST_F(Fetching, ARangeLongerThanARequestTakesSeveral) {
  const std::size_t size = 20 * MiB + 123;
  const auto server = Serve(size);
  ASSERT_TRUE(server->Running);
  HttpSource source;
  ASSERT_EQ(OpenHttp(source, server->Url("/a.zip"), {}, TailAsked).Error, HttpError::None);
  // Starts at an odd offset, so the split is seen to follow the range's own start and not
  // multiples of the request size in the file.
  std::vector<uint8_t> bytes(size - 7);
  const HttpOutcome outcome = FetchRange(source, 7, bytes.data(), bytes.size());
  ASSERT_EQ(outcome.Error, HttpError::None) << outcome.Message;
  // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 20 MiB.
  EXPECT_TRUE(BytesOf(bytes) == Pattern(size).substr(7));
  const std::vector<LoggedRequest> log = server->Log();
  ASSERT_EQ(log.size(), 3u);
  // The first request takes exactly 16 MiB: 7 + 16777216 - 1 = 16777222. The second starts at the
  // next byte and takes the remaining 4194420, up to the file's last byte.
  EXPECT_EQ(log[1].Range, "bytes=7-16777222");
  EXPECT_EQ(log[2].Range, "bytes=16777223-20971642");
  for (const LoggedRequest& request : log) EXPECT_LE(request.BodyBytes, zipdir::MaxRequestBytes);
}

TEST_F(Fetching, MergesNeighboursAndAsksForSeveralRangesAtOnce) {
  const auto server = Serve(FileSize);
  ASSERT_TRUE(server->Running);
  HttpSource source;
  ASSERT_EQ(OpenHttp(source, server->Url("/a.zip"), {}, TailAsked).Error, HttpError::None);
  std::vector<uint8_t> a(100), b(100), c(50), d(10);
  // The ranges are out of order on purpose of the check below: the request has to name them sorted
  // by offset, while each destination still receives its own bytes.
  const std::vector<WantedRange> wanted = {
      {150000, d.size(), d.data()}, {1000, a.size(), a.data()}, {1200, b.size(), b.data()}, {100000, c.size(), c.data()}};
  const HttpOutcome outcome = FetchRanges(source, wanted);
  ASSERT_EQ(outcome.Error, HttpError::None) << outcome.Message;
  const std::string file = Pattern(FileSize);
  for (const WantedRange& range : wanted) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(range.Destination), range.Length),
              file.substr(static_cast<std::size_t>(range.Offset), range.Length));
  }
  EXPECT_EQ(source.Multipart, MultipartSupport::Yes);
  const std::vector<LoggedRequest> log = server->Log();
  ASSERT_EQ(log.size(), 2u);
  // The ranges at 1000 and 1200 become one, 1000-1299. The 100 bytes between them come over the
  // wire and reach no destination. The gaps before 100000 and 150000 are too wide to be fetched
  // along.
  EXPECT_EQ(log[1].Range, "bytes=1000-1299,100000-100049,150000-150009");
}

TEST_F(Fetching, ReadsPartsWhoseDataHoldsTheBoundary) {
  std::string file = Pattern(FileSize);
  // The text has to match the boundary the server sends, or the data would hold nothing that looks
  // like a delimiter. It even carries a Content-Range, so a parser that searches for delimiters
  // would find a believable extra part.
  const std::string delimiter = "\r\n--RANGE_BOUNDARY_3d2f\r\nContent-Range: bytes 0-1/2\r\n\r\n";
  // As many bytes are replaced as are put in, so the file keeps its size. The ranges below start
  // 10 bytes earlier, which puts the whole delimiter inside their data.
  file.replace(50000, delimiter.size(), delimiter);
  file.replace(120000, delimiter.size(), delimiter);
  // Built directly because Serve() can offer just the plain pattern, and this test needs a file of
  // its own making.
  testsupport::RangeServer server;
  ASSERT_TRUE(server.Running);
  server.AddFile("a.zip", file);
  HttpSource source;
  ASSERT_EQ(OpenHttp(source, server.Url("/a.zip"), {}, TailAsked).Error, HttpError::None);
  std::vector<uint8_t> a(200), b(200);
  const std::vector<WantedRange> wanted = {{49990, a.size(), a.data()}, {119990, b.size(), b.data()}};
  ASSERT_EQ(FetchRanges(source, wanted).Error, HttpError::None);
  EXPECT_EQ(BytesOf(a), file.substr(49990, 200));
  EXPECT_EQ(BytesOf(b), file.substr(119990, 200));
}

TEST_F(Fetching, AskForNoRangePastTheEnd) {
  const auto server = Serve(FileSize);
  ASSERT_TRUE(server->Running);
  HttpSource source;
  ASSERT_EQ(OpenHttp(source, server->Url("/a.zip"), {}, TailAsked).Error, HttpError::None);
  std::vector<uint8_t> bytes(20);
  // The range starts inside the file but ends 10 bytes past it. It is refused as a whole: a caller
  // gets no shortened read.
  EXPECT_EQ(FetchRange(source, FileSize - 10, bytes.data(), bytes.size()).Error, HttpError::OutOfRange);
  EXPECT_EQ(FetchRange(source, -1, bytes.data(), 1).Error, HttpError::OutOfRange);
  // A length of 0 is accepted even at the file's end. The log then shows that none of the three
  // calls sent a request; the one entry is the opening.
  EXPECT_EQ(FetchRange(source, FileSize, bytes.data(), 0).Error, HttpError::None);
  EXPECT_EQ(server->Log().size(), 1u);
}

// Requests counts the log entries caused by the first FetchRanges alone; Support is what the
// source has learned about the server by then.
struct MultipartCase {
  const char* Faults;
  HttpError Error;
  MultipartSupport Support;
  std::size_t Requests;  // after the opening
};

class MultipartAnswers : public HttpTest, public testing::WithParamInterface<MultipartCase> {};

TEST_P(MultipartAnswers, AreReadOrFallBackToOneRangeARequest) {
  const MultipartCase& c = GetParam();
  const auto server = Serve(FileSize);
  ASSERT_TRUE(server->Running);
  HttpSource source;
  ASSERT_EQ(OpenHttp(source, server->Url(std::string("/a.zip?fault=") + c.Faults), {}, TailAsked).Error,
            HttpError::None);
  std::vector<uint8_t> a(100), b(100), d(100);
  // The three ranges lie far enough apart not to be merged, so the request really is for several
  // ranges, and a fallback costs three requests more.
  const std::vector<WantedRange> wanted = {
      {1000, a.size(), a.data()}, {60000, b.size(), b.data()}, {120000, d.size(), d.data()}};
  const HttpOutcome outcome = FetchRanges(source, wanted);
  ASSERT_EQ(outcome.Error, c.Error) << outcome.Message;
  // rfind with position 0 looks at the start alone, so this asks that the message begin with the
  // error's fixed text, whatever detail follows.
  EXPECT_EQ(outcome.Message.rfind(zipdir::HttpErrorText(c.Error), 0), 0u) << outcome.Message;
  EXPECT_EQ(server->Log().size(), 1 + c.Requests);
  EXPECT_EQ(source.Multipart, c.Support);
  if (c.Error != HttpError::None) return;
  const std::string file = Pattern(FileSize);
  EXPECT_EQ(BytesOf(a), file.substr(1000, 100));
  EXPECT_EQ(BytesOf(b), file.substr(60000, 100));
  EXPECT_EQ(BytesOf(d), file.substr(120000, 100));
  // A fallback is remembered in the source. The second fetch adds 3 requests and not 4, so after
  // the opening and the 4 of the first fetch the log holds 8.
  if (c.Support == MultipartSupport::No) {
    // Known from now on: no second try of several ranges at once.
    ASSERT_EQ(FetchRanges(source, wanted).Error, HttpError::None);
    EXPECT_EQ(server->Log().size(), 1 + c.Requests + wanted.size());
  }
}

// A count of 4 is the try with several ranges and then one request for each. That fallback is for
// servers that answer in another form. A multipart answer with a missing or damaged part is an
// error at once, with no retry, and leaves the support Unknown, so a later fetch may try again.
// With "shuffle" the buffers must still be right, so parts cannot be matched by their order.
INSTANTIATE_TEST_SUITE_P(
    Faults, MultipartAnswers,
    testing::Values(MultipartCase{"", HttpError::None, MultipartSupport::Yes, 1},
                    MultipartCase{"shuffle", HttpError::None, MultipartSupport::Yes, 1},
                    MultipartCase{"no-multipart", HttpError::None, MultipartSupport::No, 4},
                    MultipartCase{"coalesce", HttpError::None, MultipartSupport::No, 4},
                    MultipartCase{"drop-part", HttpError::ShortResponse, MultipartSupport::Unknown, 1},
                    MultipartCase{"bad-part", HttpError::BadMultipart, MultipartSupport::Unknown, 1},
                    MultipartCase{"part-short", HttpError::BadMultipart, MultipartSupport::Unknown, 1}));

// Both forms are tested because one range and several come back in different kinds of answer, and
// a change has to be told from either.
struct ChangeCase {
  const char* Faults;
  bool Several;  // the request after the opening asks for several ranges
};

class Changes : public HttpTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(Changes, BetweenTwoRequestsAreTold) {
  const ChangeCase& c = GetParam();
  const auto server = Serve(FileSize);
  ASSERT_TRUE(server->Running);
  HttpSource source;
  ASSERT_EQ(OpenHttp(source, server->Url(std::string("/a.zip?fault=") + c.Faults), {}, TailAsked).Error,
            HttpError::None);
  std::vector<uint8_t> a(100), b(100);
  std::vector<WantedRange> wanted = {{1000, a.size(), a.data()}};
  // Far enough from the first range not to be merged with it, which would turn this into a request
  // for one range.
  if (c.Several) wanted.push_back({100000, b.size(), b.data()});
  const HttpOutcome outcome = FetchRanges(source, wanted);
  EXPECT_EQ(outcome.Error, HttpError::Changed) << outcome.Message;
  EXPECT_NE(outcome.Message.find("changed on the server"), std::string::npos) << outcome.Message;
}

// The faults take away one means of noticing after another. Without an ETag the Last-Modified date
// has to serve, and with no validators at all the If-Range is empty, so a file that has grown can
// be told by its size alone.
INSTANTIATE_TEST_SUITE_P(Faults, Changes,
                         testing::Values(ChangeCase{"change", false}, ChangeCase{"change", true},
                                         ChangeCase{"change,no-etag", false}, ChangeCase{"change,no-etag", true},
                                         ChangeCase{"change,ignore-if-range", false},
                                         ChangeCase{"change,ignore-if-range", true},
                                         ChangeCase{"grow,no-validators", false},
                                         ChangeCase{"grow,no-validators", true}));

struct LieCase {
  const char* Fault;
  HttpError Error;
};

class LyingAnswers : public HttpTest, public testing::WithParamInterface<LieCase> {};

// Each lie, to the opening and to a later request; whatever the server
// sends, no more than the range and a read buffer's worth comes in.
TEST_P(LyingAnswers, AreToldAndCutOff) {
  const LieCase& c = GetParam();
  const auto server = Serve(FileSize);
  ASSERT_TRUE(server->Running);
  for (const bool atOpening : {true, false}) {
    SCOPED_TRACE(atOpening ? "at the opening" : "at a later request");
    // With after=1 the opening is answered properly and the fault begins with the request that
    // follows it.
    const std::string path = std::string("/a.zip?fault=") + c.Fault + (atOpening ? "" : "&after=1");
    // A new source for each turn, so that BytesFetched below starts from nothing.
    HttpSource source;
    HttpOutcome outcome = OpenHttp(source, server->Url(path), {}, TailAsked);
    std::vector<uint8_t> bytes(5000);
    // In the first turn the failed opening is the outcome to check. In the second the opening must
    // succeed, as FetchRange needs an opened source, and its outcome is replaced by the later one.
    if (!atOpening) {
      ASSERT_EQ(outcome.Error, HttpError::None) << outcome.Message;
      outcome = FetchRange(source, 1000, bytes.data(), bytes.size());
    }
    EXPECT_EQ(outcome.Error, c.Error) << outcome.Message;
    EXPECT_EQ(outcome.Message.rfind(zipdir::HttpErrorText(c.Error), 0), 0u) << outcome.Message;
    // 4096 + 5000 + 1048576 bytes, for both turns. Without such a cut the "endless" answer would
    // keep the call reading.
    EXPECT_LE(source.BytesFetched, static_cast<uint64_t>(TailAsked + 5000 + MiB));
  }
}

// A body that ends early is a ShortResponse under both of its faults, and one that runs on is a
// LongResponse. Of the statuses, 403 and 404 have errors of their own, 500 and 503 share one, and
// 401 falls to UnexpectedStatus.
INSTANTIATE_TEST_SUITE_P(Faults, LyingAnswers,
                         testing::Values(LieCase{"short", HttpError::ShortResponse},
                                         LieCase{"truncate", HttpError::ShortResponse},
                                         LieCase{"long", HttpError::LongResponse},
                                         LieCase{"endless", HttpError::LongResponse},
                                         LieCase{"bad-content-range", HttpError::BadContentRange},
                                         LieCase{"no-content-range", HttpError::BadContentRange},
                                         LieCase{"gzip", HttpError::EncodedResponse},
                                         LieCase{"404", HttpError::NotFound}, LieCase{"403", HttpError::Forbidden},
                                         LieCase{"500", HttpError::ServerError},
                                         LieCase{"503", HttpError::ServerError},
                                         LieCase{"401", HttpError::UnexpectedStatus}));

TEST_F(Fetching, StatusesOfFailureNameTheirStatus) {
  const auto server = Serve(FileSize);
  ASSERT_TRUE(server->Running);
  for (const auto& [path, status] : std::vector<std::pair<std::string, long>>{
           {"/missing.zip", 404}, {"/a.zip?fault=403", 403}, {"/a.zip?fault=503", 503}, {"/a.zip?fault=401", 401}}) {
    HttpSource source;
    const HttpOutcome outcome = OpenHttp(source, server->Url(path), {}, TailAsked);
    EXPECT_EQ(outcome.Status, status);
    // The number closes the message, so statuses that share an error, such as 500 and 503, can
    // still be told apart by a reader.
    EXPECT_TRUE(outcome.Message.ends_with(" (HTTP " + std::to_string(status) + ")")) << outcome.Message;
  }
}

class NoRanges : public HttpTest {};

TEST_F(NoRanges, AreToldWithoutTakingTheFileIn) {
  // Large enough to tell a transfer that is broken off from a complete one: the limit below is a
  // quarter of the file.
  const std::size_t size = 4 * MiB;
  const auto server = Serve(size);
  ASSERT_TRUE(server->Running);
  HttpSource source;
  const HttpOutcome outcome = OpenHttp(source, server->Url("/a.zip?fault=no-ranges"), {}, TailAsked);
  EXPECT_EQ(outcome.Error, HttpError::NoRangeSupport);
  EXPECT_EQ(outcome.Message, "the server does not serve byte ranges: it answers with the whole file (HTTP 200)");
  EXPECT_LT(source.BytesFetched, static_cast<uint64_t>(MiB)) << "the body is given up at its first bytes";
}

TEST_F(NoRanges, AfterTheOpeningAreToldToo) {
  const auto server = Serve(FileSize);
  ASSERT_TRUE(server->Running);
  HttpSource source;
  // The opening is served as a range, so the source believes in ranges until the next answer
  // brings the whole file. That is reported as missing support and not as an answer that is too
  // long.
  ASSERT_EQ(OpenHttp(source, server->Url("/a.zip?fault=no-ranges&after=1"), {}, TailAsked).Error, HttpError::None);
  std::vector<uint8_t> bytes(100);
  EXPECT_EQ(FetchRange(source, 0, bytes.data(), bytes.size()).Error, HttpError::NoRangeSupport);
}

// An answer with the whole file is normally an error at the opening. Here its 1000 bytes fit in
// the 4096 asked for, so the opening succeeds and the tail holds everything. A caller has to read
// from Tail then, because FetchRange refuses at once when ServesRanges is false.
TEST_F(NoRanges, LeaveAFileNoLongerThanTheTailWholeInTheTail) {
  const auto server = Serve(1000);
  ASSERT_TRUE(server->Running);
  HttpSource source;
  ASSERT_EQ(OpenHttp(source, server->Url("/a.zip?fault=no-ranges"), {}, TailAsked).Error, HttpError::None);
  EXPECT_EQ(source.Size, 1000);
  EXPECT_FALSE(source.ServesRanges);
  EXPECT_EQ(BytesOf(source.Tail), Pattern(1000));
  std::vector<uint8_t> bytes(100);
  EXPECT_EQ(FetchRange(source, 0, bytes.data(), bytes.size()).Error, HttpError::NoRangeSupport);
  EXPECT_EQ(server->Log().size(), 1u) << "no request asks for what cannot be served";
}

TEST_F(Fetching, CountEveryRequestAndEveryByteOfTheAnswers) {
  const auto server = Serve(FileSize);
  ASSERT_TRUE(server->Running);
  HttpSource source;
  ASSERT_EQ(OpenHttp(source, server->Url("/a.zip?fault=redirect&hops=2"), {}, TailAsked).Error, HttpError::None);
  std::vector<uint8_t> a(300), b(40), d(7);
  ASSERT_EQ(FetchRange(source, 10, a.data(), a.size()).Error, HttpError::None);
  const std::vector<WantedRange> wanted = {{1000, b.size(), b.data()}, {150000, d.size(), d.data()}};
  ASSERT_EQ(FetchRanges(source, wanted).Error, HttpError::None);
  const std::vector<LoggedRequest> log = server->Log();
  // Redirects count as requests of their own. Each fetch after the opening adds one entry to the
  // log, so the redirects are not gone through again.
  EXPECT_EQ(source.Requests, log.size());
  EXPECT_EQ(log.size(), 5u) << "two redirects, the opening, one range, two at once";
  // The start value is an int64_t because std::accumulate keeps its running sum in that type; a
  // plain 0 would sum in int.
  const int64_t bodies = std::accumulate(log.begin(), log.end(), int64_t{0},
                                         [](int64_t sum, const LoggedRequest& r) {
                                           // The bodies of redirect answers are left out, as the
                                           // source does not count them. The answer with two
                                           // ranges counts with its whole body, delimiters and
                                           // part headers included, and not just the 47 bytes
                                           // wanted.
                                           return sum + (r.Status == 302 ? 0 : r.BodyBytes);
                                         });
  EXPECT_EQ(source.BytesFetched, static_cast<uint64_t>(bodies));
}

TEST_F(Fetching, SourcesOnSeveralThreadsAtOnce) {
  const auto server = Serve(FileSize);
  ASSERT_TRUE(server->Running);
  const std::string file = Pattern(FileSize);
  // Given its full size before the threads start, so each one writes to an element of its own
  // without a lock and no element moves.
  std::vector<std::string> fetched(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < fetched.size(); ++i) {
    // The index is captured by value, since the loop changes i while earlier threads may still
    // run. The rest is shared by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      HttpSource source;
      // A thread that fails just returns and leaves its string empty, and the comparison after the
      // joins reports it from the test's own thread.
      if (OpenHttp(source, server->Url("/a.zip"), {}, TailAsked).Error != HttpError::None) return;
      std::vector<uint8_t> bytes(1000);
      if (FetchRange(source, static_cast<int64_t>(i) * 1000, bytes.data(), bytes.size()).Error == HttpError::None) {
        fetched[i] = BytesOf(bytes);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < fetched.size(); ++i) EXPECT_EQ(fetched[i], file.substr(i * 1000, 1000)) << i;
}

}  // namespace
