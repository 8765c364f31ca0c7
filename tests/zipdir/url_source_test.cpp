// The server's file as a byte source, against the byte-range server on
// 127.0.0.1: what each read costs in requests (the tail of the opening, a gap
// fetched once, the hinted ranges fetched together), the bytes it gives, the
// end-record scan and the directory of an archive in two requests, a failed
// fetch that fails the source, the bound on what is kept, and two threads.
#include "zipdir/url_source.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/zip_fixture.h"
#include "tests/zipdir/http_fixture.h"
#include "zipdir/archive.h"
#include "zipdir/archive_opening.h"
#include "zipdir/central_directory.h"
#include "zipdir/curl_library.h"

namespace {

using httptest::HttpTest;
using httptest::MiB;
using httptest::Pattern;
using testsupport::LoggedRequest;
using zipdir::CountedRead;
using zipdir::HttpError;
using zipdir::SourceRange;
using zipdir::UrlSource;

// Well beyond the tail fetched at the opening, so that reads near the front are gaps.
constexpr std::size_t FileSize = 3 * 1024 * 1024;

class UrlSourceTest : public HttpTest {
 protected:
  // A failed opening is reported here without ending the test, so each caller checks the result
  // for null before using it. The path may carry a query that asks the server for a fault.
  std::shared_ptr<UrlSource> Open(const testsupport::RangeServer& server, const std::string& path = "/a.zip") {
    std::shared_ptr<UrlSource> source;
    const zipdir::HttpOutcome outcome = zipdir::OpenUrl(server.Url(path), {}, source);
    EXPECT_EQ(outcome.Error, HttpError::None) << outcome.Message;
    return source;
  }

  // count bytes at position, which must all arrive.
  static std::string Read(UrlSource& source, int64_t position, std::size_t count) {
    std::string bytes(count, '\0');
    const CountedRead read = source.ReadAt(position, bytes.data(), count);
    EXPECT_EQ(read.Error, 0);
    // Cut to what arrived, so a read over the end of the file compares equal to the shorter rest
    // of the file.
    bytes.resize(read.Count);
    return bytes;
  }

  // The request made by the opening is counted too, so a fresh source stands at 1.
  static uint64_t Requests(const UrlSource& source) { return zipdir::CountsOf(source).Requests; }
};

TEST_F(UrlSourceTest, TheOpeningFetchesTheEndRecordsTailAndReadsInsideItCostNothing) {
  const auto server = Serve(FileSize);
  ASSERT_TRUE(server->Running);
  const auto source = Open(*server);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->Size("test"), static_cast<int64_t>(FileSize));
  EXPECT_EQ(Requests(*source), 1u);
  // A suffix range asks for the last bytes without knowing the file's length; the size checked
  // above therefore came with the answer to this same request.
  EXPECT_EQ(server->Log()[0].Range, "bytes=-" + std::to_string(zipdir::EndRecordsTail));
  const std::string file = Pattern(FileSize);
  const int64_t tailStart = static_cast<int64_t>(FileSize - zipdir::EndRecordsTail);
  EXPECT_EQ(Read(*source, tailStart, 100), file.substr(tailStart, 100));
  // 22 bytes is a ZIP end record without a comment, the smallest read the opening of an archive
  // needs.
  EXPECT_EQ(Read(*source, FileSize - 22, 22), file.substr(FileSize - 22));
  // Past the end: nothing, as a file gives.
  EXPECT_EQ(Read(*source, FileSize - 10, 100), file.substr(FileSize - 10));
  EXPECT_EQ(Read(*source, FileSize + 5, 10), "");
  EXPECT_EQ(Requests(*source), 1u);
  // The scan reads the tail first, then blocks that grow.
  EXPECT_EQ(source->NextScanBlock(0), zipdir::EndRecordsTail);
  EXPECT_EQ(source->NextScanBlock(static_cast<int64_t>(zipdir::EndRecordsTail)), zipdir::EndRecordsTail);
  // From here the block is as long as the position given, 4 MiB for 4 MiB, until the largest
  // request caps it, as at 100 MiB.
  EXPECT_EQ(source->NextScanBlock(4 * MiB), static_cast<std::size_t>(4 * MiB));
  EXPECT_EQ(source->NextScanBlock(100 * MiB), static_cast<std::size_t>(zipdir::MaxRequestBytes));
}

TEST_F(UrlSourceTest, AGapIsFetchedOnceAndAtLeastMinimumFetchBytesOfIt) {
  const auto server = Serve(FileSize);
  ASSERT_TRUE(server->Running);
  const auto source = Open(*server);
  ASSERT_NE(source, nullptr);
  const std::string file = Pattern(FileSize);
  // This read of 30 bytes pays for MinimumFetch bytes from 1000 on; the next two, the second of
  // them ending on the last byte fetched, must find theirs kept.
  EXPECT_EQ(Read(*source, 1000, 30), file.substr(1000, 30));
  EXPECT_EQ(Read(*source, 1030, 500), file.substr(1030, 500));
  EXPECT_EQ(Read(*source, 1000 + zipdir::MinimumFetch - 10, 10), file.substr(1000 + zipdir::MinimumFetch - 10, 10));
  EXPECT_EQ(Requests(*source), 2u);
  // The last position of an HTTP range is inclusive, hence the - 1.
  EXPECT_EQ(server->Log()[1].Range, "bytes=1000-" + std::to_string(1000 + zipdir::MinimumFetch - 1));
  // A read across kept bytes and a gap fetches only the gap.
  EXPECT_EQ(Read(*source, 900, 200), file.substr(900, 200));
  // Of 900 to 1099 the second half is kept. The fetch stops at 999, shorter than MinimumFetch,
  // since the bytes after it are already there.
  EXPECT_EQ(server->Log()[2].Range, "bytes=900-999");
}

TEST_F(UrlSourceTest, HintedRangesComeInOneRequestAtTheFirstReadOfOne) {
  const auto server = Serve(FileSize);
  ASSERT_TRUE(server->Running);
  const auto source = Open(*server);
  ASSERT_NE(source, nullptr);
  std::vector<SourceRange> hints;
  // The hints lie 49,880 bytes apart, too far to be merged, and end at 2,450,120, before the tail.
  for (int64_t k = 0; k < 50; ++k) hints.push_back({k * 50000, 120});
  source->Prefetch(hints);
  EXPECT_EQ(Requests(*source), 1u) << "a hint alone fetches nothing";
  const std::string file = Pattern(FileSize);
  // The first read brings in all fifty ranges; the other 49 are served from what it fetched.
  for (const SourceRange& hint : hints) {
    EXPECT_EQ(Read(*source, hint.Offset, 120), file.substr(static_cast<std::size_t>(hint.Offset), 120));
  }
  EXPECT_EQ(Requests(*source), 2u);
  const std::vector<LoggedRequest> log = server->Log();
  ASSERT_EQ(log.size(), 2u);
  // 49 commas separate 50 ranges: each hint was asked for by itself, in the one request.
  EXPECT_EQ(std::count(log[1].Range.begin(), log[1].Range.end(), ','), 49) << log[1].Range;
}

TEST_F(UrlSourceTest, AHintLongerThanABatchIsFetchedABatchAtATimeAsTheReadsReachIt) {
  const std::size_t size = 40 * MiB;
  const auto server = Serve(size);
  ASSERT_TRUE(server->Running);
  const auto source = Open(*server);
  ASSERT_NE(source, nullptr);
  const SourceRange hint{MiB, 36 * MiB};
  source->Prefetch(std::span<const SourceRange>(&hint, 1));
  const std::string file = Pattern(size);
  std::string read;
  // 576 reads in rising order, none of which crosses the end of a 16 MiB batch, as 64 KiB divides
  // it evenly.
  for (int64_t at = hint.Offset; at < hint.Offset + hint.Length; at += 64 * 1024) {
    read += Read(*source, at, 64 * 1024);
  }
  // Compared as a bool, so that a failure does not print 36 MiB of bytes.
  EXPECT_TRUE(read == file.substr(MiB, 36 * MiB));
  // 16 MiB, 16 MiB and 4 MiB: three requests after the opening.
  EXPECT_EQ(Requests(*source), 4u);
  std::size_t kept = 0;
  // Pinned batches stand outside the bound; the others must fit in KeptBytes, whatever was read
  // before.
  for (const auto& [id, batch] : source->Batches) {
    if (!batch.Pinned) kept += batch.Bytes.size();
  }
  EXPECT_LE(kept, zipdir::KeptBytes);
}

TEST_F(UrlSourceTest, AnArchiveOpensInOneRequestAndItsDirectoryComesInOneMore) {
  // 2,000 entries, their directory of some 90 KiB beyond the tail.
  std::vector<testsupport::CentralEntry> entries;
  for (int k = 0; k < 2000; ++k) entries.push_back(testsupport::NamedEntry("folder/entry-" + std::to_string(k) + ".txt"));
  // The 2 MiB in front of the directory stand for member data, which listing the archive has no
  // need to fetch.
  const std::string archive = testsupport::DirectoryArchive(entries, std::string(2 * MiB, 'd'));
  const auto server = Serve(0);
  ASSERT_TRUE(server->Running);
  // The name that Open asks for by default.
  server->AddFile("a.zip", archive);
  const auto source = Open(*server);
  ASSERT_NE(source, nullptr);
  zipdir::Archive opened = zipdir::ArchiveOver(source);
  ASSERT_EQ(zipdir::OpenArchive(opened), zipdir::StatusOk);
  EXPECT_EQ(Requests(*source), 2u) << "the tail, then the directory hinted by the opening";
  zipdir::EntryRecord entry;
  // Each call moves the archive on to its next entry, so after the loop entry holds the last one,
  // number 1999. The request count must not have moved meanwhile.
  for (uint64_t k = 0; k < opened.Directory.Entries; ++k) ASSERT_EQ(zipdir::ReadNextEntry(opened, entry), 0);
  EXPECT_EQ(std::string(entry.Name.View()), "folder/entry-1999.txt");
  EXPECT_EQ(Requests(*source), 2u);
  const uint64_t directory = opened.Directory.Size;
  // The allowance of 128 KiB covers the tail and any rounding, yet is far below the 2 MiB of data,
  // so fetching that data would fail here.
  EXPECT_LE(zipdir::CountsOf(*source).BytesFetched, directory + 128 * 1024);
}

TEST_F(UrlSourceTest, AFailedFetchFailsTheSourceAndSaysWhy) {
  const auto server = Serve(FileSize);
  ASSERT_TRUE(server->Running);
  // after=1 lets the opening's request through; the next one is answered with 503.
  const auto source = Open(*server, "/a.zip?fault=503&after=1");
  ASSERT_NE(source, nullptr);
  std::string bytes(10, '\0');
  // Position 100 is outside the tail, so this read has to fetch and meets the fault.
  EXPECT_EQ(source->ReadAt(100, bytes.data(), 10).Error, zipdir::FetchFailedError);
  const zipdir::HttpOutcome failure = zipdir::FailureOf(*source);
  EXPECT_EQ(failure.Error, HttpError::ServerError);
  EXPECT_EQ(failure.Message, "the server failed to answer (HTTP 503)");
  // Another gap, not the one that failed: the failure belongs to the whole source. The log stays
  // at two requests, the opening and the failed one, so the failed one is not retried either.
  EXPECT_EQ(source->ReadAt(200000, bytes.data(), 10).Error, zipdir::FetchFailedError);
  EXPECT_EQ(server->Log().size(), 2u) << "no request after the failure";
  // The kept tail still reads.
  EXPECT_EQ(source->ReadAt(FileSize - 10, bytes.data(), 10).Count, 10u);
}

TEST_F(UrlSourceTest, TwoThreadsReadTheSameBytes) {
  const auto server = Serve(FileSize);
  ASSERT_TRUE(server->Running);
  const auto source = Open(*server);
  ASSERT_NE(source, nullptr);
  const std::string file = Pattern(FileSize);
  // Each thread writes only its own element, and both are read after the join, so no lock is
  // needed.
  bool same[2] = {true, true};
  auto reader = [&](int which) {
    // The threads start 7 bytes apart and take the same steps of 97 KiB, so their reads of 5,000
    // bytes overlap in 4,993 and both often want the same gap at about the same time.
    for (int64_t at = which * 7; at + 5000 < static_cast<int64_t>(FileSize); at += 97 * 1024) {
      std::string bytes(5000, '\0');
      const CountedRead read = source->ReadAt(at, bytes.data(), bytes.size());
      same[which] = same[which] && read.Count == bytes.size() && bytes == file.substr(static_cast<std::size_t>(at), 5000);
    }
  };
  std::thread other(reader, 1);
  // The second reader runs on the test's own thread, alongside the other.
  reader(0);
  other.join();
  EXPECT_TRUE(same[0]);
  EXPECT_TRUE(same[1]);
}

TEST(CurlLibraryTest, AMachineWithoutTheLibrarySaysWhy) {
  std::string problem;
  EXPECT_FALSE(zipdir::CurlLoadsFrom("libcurl-not-installed.so.4", problem));
  EXPECT_NE(problem.find("libcurl-not-installed.so.4"), std::string::npos) << problem;
  // The failed attempt above must not spoil a later one. This line needs libcurl on the machine
  // that runs the test.
  EXPECT_TRUE(zipdir::CurlLoadsFrom(zipdir::CurlLibraryName, problem)) << problem;
}

}  // namespace
