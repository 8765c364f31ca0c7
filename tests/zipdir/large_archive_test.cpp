// Archives larger than 4 GiB, made sparse: the directory and the end record sit
// at the tail, so every position the reader computes lies beyond what 32 bits
// hold.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/zipdir/reader_fixture.h"
#include "checks/archive_checks.h"
#include "zipdir/archive_comment.h"
#include "zipdir/central_directory.h"
#include "zipdir/end_record_scan.h"

namespace {

using readertest::ReaderTest;
using testsupport::CentralEntry;
using testsupport::CentralHeaderBytes;
using testsupport::EndFields;
using testsupport::EndRecordBytes;
using testsupport::ExtraBlock;
using testsupport::Zip64EndFields;
using testsupport::Zip64EndRecordBytes;
using testsupport::Zip64ExtraData;
using testsupport::Zip64LocatorBytes;

constexpr int64_t FourGiB = int64_t{1} << 32;

// Bytes of a sparse file and where they stand.
struct Piece {
  int64_t Position;
  std::string Bytes;
};

class LargeArchiveTest : public ReaderTest {
 protected:
  // A file of size bytes, all holes but the given bytes at position.
  void UseSparseArchive(int64_t size, int64_t position, const std::string& bytes) {
    UseSparseFile(size, {{position, bytes}});
  }

  // A file of size bytes, all holes but the pieces.
  void UseSparseFile(int64_t size, const std::vector<Piece>& pieces) {
    UseArchive("");
    const int descriptor = open(File->Path.c_str(), O_WRONLY);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, size), 0);
    for (const Piece& piece : pieces) {
      ASSERT_EQ(pwrite(descriptor, piece.Bytes.data(), piece.Bytes.size(), piece.Position),
                static_cast<ssize_t>(piece.Bytes.size()));
    }
    close(descriptor);
    ASSERT_EQ(Opened.Source->Size("LargeArchiveTest"), size);
  }
};

// What the scan told its watcher.
bool RecordingWatcher(void* context, int64_t examined, int64_t size) {
  EXPECT_EQ(size, 50 * (int64_t{1} << 30));
  static_cast<std::vector<int64_t>*>(context)->push_back(examined);
  return true;
}

// The directory starts just below 4 GiB and runs across it; the end record and
// the archive comment lie above it.
TEST_F(LargeArchiveTest, DirectoryAcrossFourGiB) {
  const int64_t directory = FourGiB - 256;
  CentralEntry crossing;
  crossing.Name = "crossing";
  crossing.Comment = std::string(400, 'k');
  CentralEntry beyond;
  beyond.Name = "beyond";
  beyond.Extra = ExtraBlock(9, "data") + ExtraBlock(7, "more");
  beyond.Comment = "c2";
  CentralEntry skipping;
  skipping.Name = std::string(300, 'n');
  const std::vector<CentralEntry> entries = {crossing, beyond, skipping};
  std::string bytes;
  std::vector<int64_t> next;
  for (const CentralEntry& entry : entries) {
    bytes += CentralHeaderBytes(entry);
    next.push_back(directory + static_cast<int64_t>(bytes.size()));
  }
  const int64_t endRecord = directory + static_cast<int64_t>(bytes.size());
  EndFields end;
  end.DiskEntries = end.TotalEntries = 3;
  end.CentralSize = static_cast<uint32_t>(bytes.size());
  end.CentralOffset = static_cast<uint32_t>(directory);
  end.Comment = "comment above 4 GiB, after the record";
  bytes += EndRecordBytes(end);
  UseSparseArchive(directory + static_cast<int64_t>(bytes.size()), directory, bytes);

  ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
  EXPECT_EQ(Opened.Location.EndRecordPosition, endRecord);
  EXPECT_GT(Opened.Location.EndRecordPosition, FourGiB);
  EXPECT_EQ(Opened.CentralStart, directory);
  EXPECT_EQ(Opened.NextEntryPos, directory);

  zipdir::EntryRecord record;
  ASSERT_EQ(zipdir::ReadNextEntry(Opened, record), 0);
  EXPECT_EQ(record.Name.View(), "crossing");
  EXPECT_EQ(Opened.NextEntryPos, next[0]);
  EXPECT_GT(Opened.NextEntryPos, FourGiB);
  ASSERT_EQ(zipdir::ReadNextEntry(Opened, record), 0);
  EXPECT_EQ(record.Name.View(), "beyond");
  EXPECT_EQ(record.Extra.HeaderId, 9);
  EXPECT_EQ(record.Extra.DataPos, next[0] + 46 + 6 + 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record.Comment.data()), 2), "c2");
  EXPECT_EQ(Opened.NextEntryPos, next[1]);
  ASSERT_EQ(zipdir::ReadNextEntry(Opened, record), 0);
  EXPECT_EQ(record.Name.Length, 255);
  EXPECT_EQ(Opened.NextEntryPos, next[2]);
  EXPECT_EQ(zipdir::ReadNextEntry(Opened, record), 1);  // the end record
  EXPECT_EQ(Opened.NextEntryPos, endRecord);

  std::unique_ptr<uint8_t[]> comment;
  uint16_t length = 0;
  zipdir::ReadArchiveComment(Opened, comment, length);
  ASSERT_EQ(length, 15);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(comment.get()), length), "comment above 4");
}

// A Zip64 archive as writers make it past 4 GiB: the directory starts at
// 5 GiB, the classic record's offset and size are saturated, the locator leads
// to the Zip64 end record, and the entry's sizes and local header offset come
// from its Zip64 extra block.
TEST_F(LargeArchiveTest, Zip64DirectoryPastFourGiB) {
  const int64_t directory = FourGiB + FourGiB / 4;
  CentralEntry big;
  big.Name = "big.bin";
  big.UncompressedSize = big.CompressedSize = big.LocalHeaderOffset = 0xFFFFFFFF;
  big.Extra = ExtraBlock(0x5455, std::string("\x03") + "abcd") +
              ExtraBlock(0x0001, Zip64ExtraData({6000000000ULL, 5000000000ULL, 0x100000000ULL}));
  CentralEntry small;
  small.Name = "small.txt";
  small.UncompressedSize = 12;
  small.LocalHeaderOffset = 0xFFFFFFFF;
  small.Extra = ExtraBlock(0x0001, Zip64ExtraData({static_cast<uint64_t>(directory - 100)}));
  std::string bytes = CentralHeaderBytes(big) + CentralHeaderBytes(small);
  Zip64EndFields zip64;
  zip64.DiskEntries = zip64.TotalEntries = 2;
  zip64.CentralSize = bytes.size();
  zip64.CentralOffset = static_cast<uint64_t>(directory);
  const int64_t zip64Position = directory + static_cast<int64_t>(bytes.size());
  EndFields end;
  end.DiskEntries = end.TotalEntries = 2;
  end.CentralSize = static_cast<uint32_t>(bytes.size());
  end.CentralOffset = 0xFFFFFFFF;
  bytes += Zip64EndRecordBytes(zip64) + Zip64LocatorBytes(static_cast<uint64_t>(zip64Position)) +
           EndRecordBytes(end);
  UseSparseArchive(directory + static_cast<int64_t>(bytes.size()), directory, bytes);

  ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
  EXPECT_TRUE(Opened.Directory.Zip64);
  EXPECT_EQ(Opened.Location.Zip64EndRecordPosition, zip64Position);
  EXPECT_EQ(Opened.CentralStart, directory);
  EXPECT_EQ(Opened.Directory.Entries, 2u);
  EXPECT_EQ(Opened.Location.BytesBeforeArchive, 0);
  zipdir::EntryRecord record;
  ASSERT_EQ(zipdir::ReadNextEntry(Opened, record), 0);
  EXPECT_EQ(record.Name.View(), "big.bin");
  EXPECT_EQ(record.UncompressedSize, 6000000000u);
  EXPECT_EQ(record.CompressedSize, 5000000000u);
  EXPECT_EQ(record.LocalHeaderOffset, 0x100000000u);
  EXPECT_EQ(record.Extra.IdName.View(), "Ext. time");
  ASSERT_EQ(zipdir::ReadNextEntry(Opened, record), 0);
  EXPECT_EQ(record.Name.View(), "small.txt");
  EXPECT_EQ(record.UncompressedSize, 12u);
  EXPECT_EQ(record.LocalHeaderOffset, static_cast<uint64_t>(directory - 100));
  EXPECT_EQ(zipdir::ReadNextEntry(Opened, record), 1);  // the Zip64 end record
  EXPECT_EQ(Opened.NextEntryPos, zip64Position);
}

// The scan starts above 4 GiB and runs through megabytes of holes to a record
// below it; a record exactly at 4 GiB and one past 2 GiB are found where they are.
TEST_F(LargeArchiveTest, ScanPositionsBeyond32Bits) {
  struct Case {
    int64_t Size;
    int64_t Record;
  };
  const std::vector<Case> cases = {
      {FourGiB + 8 * 1024 * 1024 + 5, FourGiB - 100},
      {FourGiB + 22, FourGiB},
      {(int64_t{1} << 31) + 22, int64_t{1} << 31},
      {FourGiB + 3, FourGiB - 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Size);
    EndFields end;
    end.CentralOffset = 0x7FFFFFFF;
    UseSparseArchive(c.Size, c.Record, EndRecordBytes(end));
    ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
    EXPECT_EQ(Opened.Location.EndRecordPosition, c.Record);
    EXPECT_EQ(Opened.NextEntryPos, 0x7FFFFFFF);
  }
}

// The holes of a sparse file hold only zero bytes, where no signature can
// lie: the scan passes over them unread, whatever their length, and finds the
// record in the data before them. Its watcher hears of the start, of each
// hole and of each block searched, with the bytes examined from the end
// rising to the whole file; a few calls for 50 GiB show that the holes were
// not read block by block. Where the file system cannot tell its holes, the
// scan reads them as it reads any block.
TEST_F(LargeArchiveTest, ScanPassesOverHoles) {
  constexpr int64_t GiB = int64_t{1} << 30;
  constexpr int64_t Size = 50 * GiB;
  const std::string archive = testsupport::DirectoryArchive({testsupport::NamedEntry("first"),
                                                             testsupport::NamedEntry("second")});
  const int64_t record = static_cast<int64_t>(archive.size()) - 22;
  const std::string plain(100000, 'x');
  const std::string signature("PK\5\6", 4);
  struct Case {
    const char* Label;
    std::vector<Piece> Pieces;
    int64_t Found;
  };
  const std::vector<Case> cases = {
      {"an archive at the start of 50 GiB", {{0, archive}}, record},
      {"50 GiB of holes alone", {}, zipdir::NoEndRecord},
      {"an archive, holes, data without a signature, holes", {{0, archive}, {20 * GiB, plain}}, record},
      {"a block of data that starts where a hole ends", {{0, archive}, {20 * GiB, std::string(262144, 'x')}},
       record},
      {"pieces of data a megabyte apart, then holes",
       {{0, archive}, {30 * GiB, plain}, {30 * GiB + (1 << 20), plain}, {30 * GiB + (2 << 20), plain}},
       record},
      {"a signature in the last bytes before a hole", {{0, archive}, {8 * GiB - 4, signature}}, 8 * GiB - 4},
      {"a signature across a block edge before a hole",
       {{0, archive}, {9 * GiB - 300000, plain + plain + plain}, {9 * GiB - 262144 - 2, signature}},
       9 * GiB - 262144 - 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    UseSparseFile(Size, c.Pieces);
    std::vector<int64_t> Examined;
    const int64_t found = zipdir::FindEndRecord(Opened, {RecordingWatcher, &Examined});
    EXPECT_EQ(found, c.Found);
    ASSERT_FALSE(Examined.empty());
    EXPECT_EQ(Examined.front(), 0);
    EXPECT_TRUE(std::is_sorted(Examined.begin(), Examined.end()));
    EXPECT_LE(Examined.back(), Size);
    EXPECT_LT(Examined.size(), 20u);
    if (c.Found == zipdir::NoEndRecord) {
      EXPECT_EQ(Examined.back(), Size);
    }
  }
  UseSparseFile(Size, {{0, archive}});
  ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
  EXPECT_EQ(Opened.Location.EndRecordPosition, record);
  zipdir::EntryRecord entry;
  ASSERT_EQ(zipdir::ReadNextEntry(Opened, entry), 0);
  ASSERT_EQ(zipdir::ReadNextEntry(Opened, entry), 0);
  EXPECT_EQ(entry.Name.View(), "second");
}

bool CountingCheckWatcher(void* context) {
  ++*static_cast<int*>(context);
  return true;
}

// The checks look for local headers in the bytes no entry covers, here 50 GiB
// of holes before the directory: they ask the file system where data begins
// again in place of reading the holes, a few calls of their watcher (one per
// window read). A local header signature in data inside the holes is still
// found, also one that stands right where a hole ends.
TEST_F(LargeArchiveTest, ChecksPassOverHoles) {
  constexpr int64_t GiB = int64_t{1} << 30;
  constexpr int64_t DirectoryOffset = 50 * GiB;
  std::vector<testsupport::Member> members = {testsupport::StoredMember("first.txt", "one\n")};
  const std::string local = testsupport::LocalPart(members, 0);
  const std::string tail = testsupport::Zip64DirectoryAt(DirectoryOffset, {members[0].Central});
  const std::string orphan = std::string(1000, 'x') + "PK\3\4" + std::string(1000, 'x');
  struct Case {
    const char* Label;
    std::vector<Piece> Pieces;
    std::vector<uint64_t> OrphansAt;
  };
  const std::vector<Case> cases = {
      {"holes alone between the entry and the directory", {}, {}},
      {"a local header signature in data amid the holes", {{20 * GiB, orphan}}, {20 * GiB + 1000}},
      {"a local header signature where a hole ends", {{30 * GiB, "PK\3\4" + std::string(100, 'x')}}, {30 * GiB}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    std::vector<Piece> pieces = {{0, local}, {DirectoryOffset, tail}};
    pieces.insert(pieces.end(), c.Pieces.begin(), c.Pieces.end());
    UseSparseFile(DirectoryOffset + static_cast<int64_t>(tail.size()), pieces);
    ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
    int CheckWindowReads = 0;
    const std::vector<checks::Finding> findings =
        checks::CheckArchive(Opened, {CountingCheckWatcher, &CheckWindowReads});
    std::vector<uint64_t> orphans;
    // Bytes that nothing covers are a gap, unless a local header signature
    // stands in them: orphan-local then accounts for them.
    std::vector<std::pair<uint64_t, uint64_t>> gaps;
    for (const checks::Finding& finding : findings) {
      if (finding.Check == checks::CheckId::Gap) {
        gaps.emplace_back(finding.Ranges.at(0).Start, finding.Ranges.at(0).End);
        continue;
      }
      EXPECT_EQ(finding.Check, checks::CheckId::OrphanLocal) << finding.Message;
      if (finding.Check == checks::CheckId::OrphanLocal) orphans.push_back(finding.Ranges.at(0).Start);
    }
    EXPECT_EQ(orphans, c.OrphansAt);
    using Gaps = std::vector<std::pair<uint64_t, uint64_t>>;
    const Gaps wholeGap = {{local.size(), DirectoryOffset}};
    EXPECT_EQ(gaps, c.OrphansAt.empty() ? wholeGap : Gaps());
    EXPECT_LT(CheckWindowReads, 30);
  }
}

}  // namespace
