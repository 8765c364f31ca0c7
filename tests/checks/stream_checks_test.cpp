// The walk of local headers against the directory, over byte-exact archives:
// each row says what it breaks and which reader sees the archive otherwise;
// the end record that is missing; the reads the walk asks for over a source
// that was told what to prefetch.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "checks/archive_checks.h"
#include "tests/checks/findings_summary.h"
#include "tests/support/test_sources.h"
#include "tests/support/zip_fixture.h"
#include "tests/zipdir/reader_fixture.h"
#include "zipdir/archive_opening.h"
#include "zipdir/local_file.h"

namespace {

using testsupport::LocalFor;
using testsupport::Member;
using testsupport::MemberArchive;
using testsupport::StoredMember;
using testsupport::StreamedMember;
using Members = std::vector<Member>;

using checkstest::Summary;

// A stored entry with bit 3 whose data holds a signed descriptor of the
// bytes before it and a local header of evil.txt after that: `bsdtar -tf -
// <` lists evil.txt, the directory lists one entry of 3 + 16 + 38 bytes.
Member DesyncedMember() {
  Member evil = StoredMember("evil.txt", "evil");
  const std::string hidden = testsupport::DataDescriptor(testsupport::Crc32Of("abc"), 3, 3, true, false) +
                             testsupport::LocalHeaderBytes(evil.Local) + evil.Data;
  return StreamedMember("a.txt", "abc" + hidden, true, false);
}

// Two files whose directory lists the second one first.
std::string ListedInReverse() {
  Members members = {StoredMember("a", "a"), StoredMember("b", "b")};
  const std::string local = testsupport::LocalPart(members, 0);
  return testsupport::DirectoryArchive({members[1].Central, members[0].Central}, local);
}

struct Case {
  const char* Label;
  std::string Archive;
  std::vector<std::string> Expected;
};

class StreamChecksTest : public readertest::ReaderTest {};

TEST_F(StreamChecksTest, TheWalkAgainstTheDirectory) {
  Members twoFiles = {StoredMember("a.txt", "alpha\n"), StoredMember("b.txt", "beta\n")};
  Members renamed = twoFiles;
  renamed[1].Local.Name = "c.txt";
  Members desynced = {DesyncedMember(), StoredMember("b.txt", "beta\n")};
  Members streamed = {StreamedMember("s.txt", "streamed PK\x07\x08 data\n", true, false), StoredMember("t", "t")};
  const Case cases[] = {
      {"two plain files: both readers see the same", MemberArchive(twoFiles), {}},
      {"stored bit-3 data holding PK\\x07\\x08 whose size does not fit: walked to its own descriptor",
       MemberArchive(streamed), {}},
      {"stream-desync: a fake descriptor and a local header in stored bit-3 data (bsdtar -tf - < lists evil.txt)",
       MemberArchive(desynced), {"stream-desync:1", "stream-mismatch:", "stream-mismatch:2"}},
      {"stream-mismatch: a local name other than the central one (ZipInputStream lists c.txt)",
       MemberArchive(renamed), {"local-mismatch:2", "stream-mismatch:2"}},
      {"stream-order: the directory lists the second local header first (unzip and ZipInputStream list in other "
       "orders)",
       ListedInReverse(), {"stream-order:1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    UseArchive(c.Archive);
    ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
    std::vector<std::string> expected = c.Expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Summary(checks::CheckArchive(Opened)), expected);
  }
}

TEST_F(StreamChecksTest, TheDesyncSaysWhereTheStreamingReaderEndsTheData) {
  UseArchive(MemberArchive({DesyncedMember()}));
  ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
  const std::vector<checks::Finding> findings = checks::CheckArchive(Opened);
  const auto desync = std::find_if(findings.begin(), findings.end(), [](const checks::Finding& finding) {
    return finding.Check == checks::CheckId::StreamDesync;
  });
  ASSERT_NE(desync, findings.end());
  // The header of a.txt is 30 + 5 bytes; its fake descriptor follows 3 bytes of data.
  ASSERT_EQ(desync->Ranges.size(), 1u);
  EXPECT_EQ(desync->Ranges[0].Start, 38u);
  EXPECT_EQ(desync->Ranges[0].End, 54u);
  EXPECT_NE(desync->Message.find("at 38"), std::string::npos) << desync->Message;
}

// A download cut inside the second entry: no end record, and the walk of the
// first entry says where it ended. A file without any local header is no
// archive and gets no finding.
TEST_F(StreamChecksTest, AMissingEndRecord) {
  const std::string whole = MemberArchive({StoredMember("a.txt", "alpha\n"), StoredMember("b.txt", std::string(500, 'b'))});
  UseArchive(whole.substr(0, 100));
  const zipdir::ZipStatus status = zipdir::OpenArchive(Opened);
  ASSERT_TRUE(checks::EndRecordMissing(Opened, status));
  const std::vector<checks::Finding> findings = checks::CheckUnopenedArchive(Opened);
  EXPECT_EQ(Summary(findings), std::vector<std::string>{"end-record-missing:"});
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_NE(findings[0].Message.find("a streaming reader sees 1 entry, and its walk ended at byte 41: the file ends "
                                     "inside the data of entry 2 (500 bytes stated)."),
            std::string::npos)
      << findings[0].Message;

  UseArchive(std::string(300, 'x'));
  const zipdir::ZipStatus none = zipdir::OpenArchive(Opened);
  ASSERT_TRUE(checks::EndRecordMissing(Opened, none));
  EXPECT_TRUE(checks::CheckUnopenedArchive(Opened).empty());
}

// A source that remembers what it was asked to prefetch and which reads fell
// outside it.
struct PrefetchSource : testsupport::WrappedSource {
  using WrappedSource::WrappedSource;
  void Prefetch(std::span<const zipdir::SourceRange> ranges) override {
    Ranges.assign(ranges.begin(), ranges.end());
    Asked.insert(Asked.end(), ranges.begin(), ranges.end());
    int64_t length = 0;
    for (const zipdir::SourceRange& range : ranges) length += range.Length;
    LargestRequest = std::max(LargestRequest, length);
    ++Prefetches;
  }
  zipdir::CountedRead ReadAt(int64_t position, void* buffer, std::size_t count) override {
    if (!Ranges.empty()) {
      ++ReadsAfterPrefetch;
      const bool inside = std::any_of(Ranges.begin(), Ranges.end(), [&](const zipdir::SourceRange& range) {
        return position >= range.Offset && position + static_cast<int64_t>(count) <= range.Offset + range.Length;
      });
      if (!inside) ++ReadsOutside;
    }
    return Inner->ReadAt(position, buffer, count);
  }
  std::vector<zipdir::SourceRange> Ranges;
  std::vector<zipdir::SourceRange> Asked;  // of every request
  int64_t LargestRequest = 0;
  std::size_t Prefetches = 0;
  std::size_t ReadsAfterPrefetch = 0;
  std::size_t ReadsOutside = 0;
};

// The checks ask the source for the local headers the directory lists,
// stored data between them left out: every header is inside a range asked
// for, and the ranges of one request hold far less than the archive.
TEST_F(StreamChecksTest, TheLocalHeadersAreAskedForBeforeTheyAreRead) {
  Members members;
  for (int k = 0; k < 20; ++k) members.push_back(StoredMember("f" + std::to_string(k), std::string(5000, 'a' + k)));
  UseArchive(MemberArchive(members));
  auto counting = std::make_shared<PrefetchSource>(Opened.Source);
  Opened.Source = counting;
  ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
  EXPECT_TRUE(checks::CheckArchive(Opened).empty());
  EXPECT_GE(counting->Prefetches, 1u);
  EXPECT_LE(counting->LargestRequest, 20 * 2100);
  for (int k = 0; k < 20; ++k) {
    // Each member: a 30-byte header, a name of 2 or 3 bytes, 5000 bytes of data.
    int64_t offset = 0;
    for (int before = 0; before < k; ++before) offset += 30 + static_cast<int64_t>(std::to_string(before).size()) + 1 + 5000;
    const bool asked = std::any_of(counting->Asked.begin(), counting->Asked.end(), [&](const zipdir::SourceRange& range) {
      return offset >= range.Offset && offset + 30 <= range.Offset + range.Length;
    });
    EXPECT_TRUE(asked) << "the local header at " << offset;
  }
}

}  // namespace
