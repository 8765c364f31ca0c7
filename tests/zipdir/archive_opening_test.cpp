// Finding, reading and validating the end record.
#include "zipdir/archive_opening.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_sources.h"
#include "tests/zipdir/reader_fixture.h"
#include "zipdir/central_directory.h"
#include "zipdir/end_record_scan.h"

namespace {

using readertest::ReaderTest;
using testsupport::CentralEntry;
using testsupport::DirectoryArchive;
using testsupport::EndFields;
using testsupport::EndRecordBytes;
using testsupport::NamedEntry;
using zipdir::IoStop;
using zipdir::NoEndRecord;
using zipdir::OpenArchive;

const std::string Signature("PK\5\6", 4);

// The reference answer: the highest position at which the whole signature
// lies, from size - 4 down to 0.
int64_t ScanByteByByte(const std::string& bytes) {
  const std::size_t found = bytes.rfind(Signature);
  return found == std::string::npos ? NoEndRecord : static_cast<int64_t>(found);
}

// An end record of no entries whose directory would start at centralOffset.
std::string EndRecordAt(uint32_t centralOffset) {
  EndFields end;
  end.CentralOffset = centralOffset;
  return EndRecordBytes(end);
}

struct OpeningCase {
  std::string Name;
  std::string Contents;
  zipdir::ZipStatus Status;
  int64_t Position;                       // where the record is found, or NoEndRecord
  std::optional<uint32_t> CentralOffset;  // checked when set, with the cursor
  uint16_t TotalEntries = 0;
  uint16_t CommentLength = 0;
};

void PrintTo(const OpeningCase& c, std::ostream* out) { *out << c.Name; }

std::vector<OpeningCase> OpeningCases() {
  std::vector<OpeningCase> cases;
  {
    const std::string archive = DirectoryArchive({NamedEntry("a.txt"), NamedEntry("b/")}, "LOCALDATA");
    cases.push_back({"FoundAtSizeMinus22", archive, 0, static_cast<int64_t>(archive.size()) - 22, 9, 2, 0});
  }
  {
    EndFields end;
    end.Comment = std::string(65535, 'c');
    const std::string archive = DirectoryArchive({NamedEntry("a")}, "", end);
    cases.push_back({"CommentOf65535Bytes", archive, 0,
                     static_cast<int64_t>(archive.size()) - 22 - 65535, 0, 1, 65535});
  }
  {
    // A whole second record inside the comment: the one nearest the end wins
    // and its fields are taken.
    EndFields inner;
    inner.TotalEntries = 7;
    inner.CentralOffset = 1234;
    inner.DeclaredCommentLength = 3;
    EndFields end;
    end.Comment = "xx" + EndRecordBytes(inner) + "tail";
    const std::string archive = DirectoryArchive({NamedEntry("a")}, "", end);
    const int64_t inner_position = static_cast<int64_t>(archive.size()) - 4 - 22;
    cases.push_back({"SignatureInTheComment", archive, 0, inner_position, 1234, 7, 3});
  }
  {
    EndFields end;
    end.Comment = "comment PK\5\6 short";
    const std::string archive = DirectoryArchive({NamedEntry("a")}, "", end);
    const int64_t position = static_cast<int64_t>(archive.size()) - static_cast<int64_t>(end.Comment.size()) + 8;
    cases.push_back({"SignatureInTheCommentTooNearTheEnd", archive, 2, position, std::nullopt});
  }
  {
    const std::string archive = DirectoryArchive({NamedEntry("a")}) + "123456789" + Signature;
    cases.push_back({"SignatureInTheLastFourBytes", archive, 2,
                     static_cast<int64_t>(archive.size()) - 4, std::nullopt});
  }
  cases.push_back({"FourByteFileOfTheSignature", Signature, 2, 0, std::nullopt});
  cases.push_back({"EmptyArchive", EndRecordBytes({}), 0, 0, 0, 0, 0});
  {
    EndFields end;
    end.Comment = "hello";
    cases.push_back({"EmptyArchiveWithComment", EndRecordBytes(end), 0, 0, 0, 0, 5});
  }
  // Positions 1 to 3 are examined in files of any size.
  for (int offset = 1; offset <= 3; ++offset) {
    cases.push_back({"RecordAtPosition" + std::to_string(offset),
                     std::string(offset, 'x') + EndRecordAt(5), 0, offset, 5});
  }
  cases.push_back({"NoSignatureFourBytes", "PK\5\7", 1, NoEndRecord, std::nullopt});
  cases.push_back({"NoSignatureSevenBytes", "\5\6PK\5\7P", 1, NoEndRecord, std::nullopt});
  cases.push_back({"NoSignature", std::string(100000, '\0') + "PK\5" , 1, NoEndRecord, std::nullopt});
  cases.push_back({"OnlyTheFirstThreeSignatureBytesAtTheEnd", "PK\1\2 data PK\5", 1, NoEndRecord, std::nullopt});
  {
    // A record that starts 1 to 3 bytes from the end is not examined.
    std::string bytes = std::string(40, '\0') + "PK\5";
    cases.push_back({"SignatureCutByTheEnd", bytes, 1, NoEndRecord, std::nullopt});
  }
  return cases;
}

class OpeningTableTest : public ReaderTest, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(OpeningTableTest, FindsReadsAndValidates) {
  const OpeningCase& c = GetParam();
  ASSERT_EQ(ScanByteByByte(c.Contents), c.Position) << "the case's own expectation is off";
  // An archive opened before, whose directory would start at 4321.
  UseArchive(EndRecordAt(4321));
  ASSERT_EQ(OpenArchive(Opened), 0);
  ASSERT_EQ(Opened.NextEntryPos, 4321);
  UseArchive(c.Contents);
  EXPECT_EQ(OpenArchive(Opened), c.Status);
  EXPECT_EQ(Opened.Location.EndRecordPosition, c.Position);
  if (c.Status == 0) {
    EXPECT_EQ(Opened.EndRec.Signature, zipdir::EndSignature);
    EXPECT_EQ(Opened.EndRec.TotalEntries, c.TotalEntries);
    EXPECT_EQ(Opened.EndRec.CommentLength, c.CommentLength);
    ASSERT_TRUE(c.CentralOffset.has_value());
    EXPECT_EQ(Opened.EndRec.CentralOffset, *c.CentralOffset);
    EXPECT_EQ(Opened.CentralStart, static_cast<int64_t>(*c.CentralOffset));
    EXPECT_EQ(Opened.NextEntryPos, static_cast<int64_t>(*c.CentralOffset));
  } else {
    // A record that is not accepted leaves the cursor where the archive
    // before left it.
    EXPECT_EQ(Opened.NextEntryPos, 4321);
    if (c.Position != NoEndRecord) {
      EXPECT_EQ(Opened.CentralStart, 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OpeningTableTest, ::testing::ValuesIn(OpeningCases()),
                         [](const auto& info) { return info.param.Name; });

// A short record read replaces only the bytes that arrived; the rest of EndRec
// keeps what the record read before left there.
TEST_F(ReaderTest, ShortRecordReadKeepsTheRestOfTheRecord) {
  EndFields before;
  before.DiskNumber = 0xAAAA;
  before.StartDisk = 0xBBBB;
  before.TotalEntries = 0xCCCC;
  before.DeclaredCommentLength = 0xDDDD;
  UseArchive(EndRecordBytes(before));
  ASSERT_EQ(zipdir::ReadEndRecord(Opened, 0), 0);
  ASSERT_EQ(Opened.EndRec.CommentLength, 0xDDDD);
  UseArchive(std::string(50, 'z') + Signature + "\x34\x12");
  EXPECT_EQ(zipdir::FindEndRecord(Opened), 50);
  EXPECT_EQ(zipdir::ReadEndRecord(Opened, 50), 2);
  EXPECT_EQ(Opened.EndRec.Signature, zipdir::EndSignature);
  EXPECT_EQ(Opened.EndRec.DiskNumber, 0x1234);
  EXPECT_EQ(Opened.EndRec.StartDisk, 0xBBBB);
  EXPECT_EQ(Opened.EndRec.TotalEntries, 0xCCCC);
  EXPECT_EQ(Opened.EndRec.CommentLength, 0xDDDD);
  EXPECT_EQ(Opened.CentralStart, 0);
}

// A record that is not accepted leaves the cursor where the accepted one put it.
TEST_F(ReaderTest, WrongSignatureAtTheGivenPositionIsStatus1) {
  const std::string archive = DirectoryArchive({NamedEntry("a")}, "LOCAL");
  UseArchive(archive);
  EXPECT_EQ(zipdir::ReadEndRecord(Opened, static_cast<int64_t>(archive.size()) - 22), 0);
  EXPECT_EQ(Opened.NextEntryPos, 5);
  EXPECT_EQ(zipdir::ReadEndRecord(Opened, 5), 1);
  EXPECT_EQ(Opened.EndRec.Signature, 0x02014B50u);
  EXPECT_EQ(Opened.CentralStart, 0);
  EXPECT_EQ(Opened.NextEntryPos, 5);
  EXPECT_EQ(zipdir::ReadEndRecord(Opened, static_cast<int64_t>(archive.size()) + 5), 2);
  EXPECT_EQ(Opened.NextEntryPos, 5);
}

// A file shorter than 4 bytes holds no end record.
TEST_F(ReaderTest, FileShorterThanFourBytesIsStatus1) {
  for (const std::string& contents : {std::string(), std::string("P"), std::string("PK\5")}) {
    SCOPED_TRACE(contents.size());
    UseArchive(contents);
    EXPECT_EQ(zipdir::FindEndRecord(Opened), zipdir::NoEndRecord);
    EXPECT_EQ(OpenArchive(Opened), 1);
  }
}

// A file that holds fewer bytes than its size says, as a sysfs attribute
// states 4,096 bytes and holds a line: a read that comes up short is the end
// of the file, and the scan searches the bytes there are, block after block.
// A source over a regular file of the stated size, whose reads end where the
// bytes held end, stands in for one.
TEST_F(ReaderTest, FileHoldingFewerBytesThanItsSizeIsScannedOverWhatItHolds) {
  const int64_t block = static_cast<int64_t>(zipdir::ScanBlockSize);
  struct Case {
    const char* Label;
    std::string Held;
    int64_t Stated;
    zipdir::ZipStatus Status;
    int64_t Position;
  };
  const std::vector<Case> cases = {
      {"a line of text", "always [madvise] never\n", 4096, 1, NoEndRecord},
      {"nothing", "", 4096, 1, NoEndRecord},
      {"an empty archive", EndRecordBytes({}), 4096, 0, 0},
      {"an archive, blocks short of its size", std::string(100, 'z') + EndRecordBytes({}), 5 * block + 7, 0, 100},
      {"a record cut by the end of what is held", std::string(300000, 'z') + EndRecordBytes({}).substr(0, 10),
       3 * block, 2, 300000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    std::string stated = c.Held;
    stated.resize(static_cast<std::size_t>(c.Stated), 'x');
    UseArchive(stated);
    Opened.Source = std::make_shared<testsupport::HeldSource>(Opened.Source, static_cast<int64_t>(c.Held.size()));
    EXPECT_EQ(zipdir::FindEndRecord(Opened), c.Position);
    EXPECT_EQ(OpenArchive(Opened), c.Status);
    EXPECT_EQ(Opened.Location.EndRecordPosition, c.Position);
  }
}

// The sysfs attribute itself, where there is one: no end record, status 1.
TEST_F(ReaderTest, SysfsAttributeHoldsNoEndRecord) {
  const std::string path = "/sys/kernel/mm/transparent_hugepage/enabled";
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << path << " on this machine";
  std::unique_ptr<zipdir::ByteSource> source;
  ASSERT_EQ(zipdir::OpenLocalFile(path, source), 0);
  Opened.Source = std::move(source);
  EXPECT_EQ(OpenArchive(Opened), 1);
  EXPECT_EQ(Opened.Location.EndRecordPosition, NoEndRecord);
}

// The reader opens anew the file the frame opened, not its name: the archive
// removed, or another file renamed over its name, after the frame's open
// changes nothing.
TEST_F(ReaderTest, ArchiveRemovedOrReplacedAfterTheFramesOpenIsStillRead) {
  UseArchive(EndRecordBytes({}));
  ASSERT_EQ(unlink(File->Path.c_str()), 0);
  EXPECT_EQ(OpenArchive(Opened), 0);
  EXPECT_EQ(Opened.Location.EndRecordPosition, 0);

  UseArchive(std::string(10, 'x') + EndRecordBytes({}));
  testsupport::TempFile other("no archive here");
  ASSERT_EQ(rename(other.Path.c_str(), File->Path.c_str()), 0);
  EXPECT_EQ(OpenArchive(Opened), 0);
  EXPECT_EQ(Opened.Location.EndRecordPosition, 10);
}

// Every descriptor of the process open on the archive, after the opening
// opened it anew, is read-only.
TEST_F(ReaderTest, ReopenLeavesTheArchiveReadOnly) {
  UseArchive(EndRecordBytes({}));
  ASSERT_EQ(OpenArchive(Opened), 0);
  const std::vector<int> descriptors = testsupport::DescriptorsOn(File->Path);
  EXPECT_EQ(descriptors.size(), 1u);
  for (const int descriptor : descriptors) EXPECT_EQ(fcntl(descriptor, F_GETFL) & O_ACCMODE, O_RDONLY);
}

// What the reader asks of its source: an archive smaller than the walk's
// read-ahead is read once, for the scan, the records and the walk together;
// a larger one costs the scan's block, the end record's read, and a read per
// read-ahead's worth of the directory (3,000 entries: 165 KiB, three).
TEST_F(ReaderTest, ReadsOfTheSource) {
  struct Case {
    int Entries;
    std::size_t Reads;
  };
  for (const Case& c : {Case{20, 1}, Case{3000, 5}}) {
    SCOPED_TRACE(c.Entries);
    std::vector<CentralEntry> entries;
    for (int k = 0; k < c.Entries; ++k) entries.push_back(NamedEntry("entry" + std::to_string(k)));
    UseArchive(DirectoryArchive(entries, std::string(3000, 'd')));
    const auto counting = std::make_shared<testsupport::CountingSource>(Opened.Source);
    Opened.Source = counting;
    ASSERT_EQ(OpenArchive(Opened), 0);
    zipdir::EntryRecord entry;
    for (int k = 0; k < c.Entries; ++k) ASSERT_EQ(zipdir::ReadNextEntry(Opened, entry), 0);
    EXPECT_EQ(counting->Reads, c.Reads);
  }
}

// The block-wise scan examines the same positions in the same order as the
// byte-by-byte reference: a signature at every offset around the edges of
// blocks of any plausible size is found, also when decoys and a lower
// signature lie in other blocks.
TEST_F(ReaderTest, BlockScanMatchesTheByteByByteScan) {
  const std::size_t size = 2 * 1024 * 1024 + 17;
  std::string base(size, '\0');
  // Decoys: partial signatures everywhere a block edge might fall.
  for (std::size_t i = 0; i + 4 < size; i += 4093) base.replace(i, 4, "PK\5\7");
  base.replace(1000, 4, Signature);  // a low signature that a higher one must beat

  std::vector<int64_t> positions = {static_cast<int64_t>(size) - 4, static_cast<int64_t>(size) - 22, 0};
  for (const int64_t block : {64 << 10, 128 << 10, 256 << 10, 512 << 10, 1 << 20}) {
    for (int64_t delta = -5; delta <= 5; ++delta) {
      positions.push_back(static_cast<int64_t>(size) - block + delta);
      positions.push_back(static_cast<int64_t>(size) - 2 * block + 3 + delta);
    }
  }
  // Blocks begin on pages of the file: around the starts of the first three.
  int64_t start = static_cast<int64_t>(size);
  for (int count = 0; count < 3; ++count) {
    start = (start + 3 - static_cast<int64_t>(zipdir::ScanBlockSize) + 4095) / 4096 * 4096;
    for (int64_t delta = -5; delta <= 5; ++delta) positions.push_back(start + delta);
  }
  UseArchive(base);
  for (const int64_t position : positions) {
    SCOPED_TRACE(position);
    std::string contents = base;
    contents.replace(static_cast<std::size_t>(position), 4, Signature);
    const int descriptor = open(File->Path.c_str(), O_WRONLY);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(pwrite(descriptor, contents.data(), contents.size(), 0), static_cast<ssize_t>(size));
    close(descriptor);
    const int64_t expected = ScanByteByByte(contents);
    EXPECT_EQ(zipdir::FindEndRecord(Opened), expected);
    OpenArchive(Opened);
    EXPECT_EQ(Opened.Location.EndRecordPosition, expected);
  }
  // Only the low signature left.
  const int descriptor = open(File->Path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(pwrite(descriptor, base.data(), base.size(), 0), static_cast<ssize_t>(size));
  close(descriptor);
  EXPECT_EQ(zipdir::FindEndRecord(Opened), 1000);
  // And none at all.
  base.replace(1000, 4, "PK\5\7");
  UseArchive(base);
  EXPECT_EQ(zipdir::FindEndRecord(Opened), NoEndRecord);
  EXPECT_EQ(OpenArchive(Opened), 1);
}

// Every position of small files, among decoys that share the signature's
// first bytes, and random files of sizes around the scan's block size with
// many such fragments: the scan always agrees with the byte-by-byte answer.
TEST_F(ReaderTest, ScanAgreesAtEveryPositionAndOnRandomBytes) {
  for (std::size_t size = 4; size <= 140; size += 17) {
    for (std::size_t position = 0; position + 4 <= size; ++position) {
      std::string contents(size, 'K');
      for (std::size_t i = 0; i + 3 <= size; i += 5) contents.replace(i, 3, "PK\5");
      contents.replace(position, 4, Signature);
      UseArchive(contents);
      ASSERT_EQ(zipdir::FindEndRecord(Opened), ScanByteByByte(contents)) << size << " " << position;
    }
  }
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  const std::string fragments[] = {"PK", "K\5", "PK\5", "\5\6", "K\5\6", "P", std::string("PK\5\6", 4)};
  for (int round = 0; round < 40; ++round) {
    const std::size_t size = 4 + next() % (600 * 1024);
    std::string contents(size, '\0');
    for (char& byte : contents) byte = static_cast<char>(next());
    for (int i = 0; i < 2000; ++i) {
      const std::string& fragment = fragments[next() % (round % 2 == 0 ? 6 : 7)];
      const std::size_t at = next() % size;
      if (at + fragment.size() <= size) contents.replace(at, fragment.size(), fragment);
    }
    UseArchive(contents);
    ASSERT_EQ(zipdir::FindEndRecord(Opened), ScanByteByByte(contents)) << "round " << round;
  }
}

}  // namespace

namespace {

// What the scan told its watcher, and when it is to say stop.
struct WatchLog {
  std::vector<int64_t> Examined;
  int64_t Size = -1;
  std::size_t StopAtCall = 0;  // 0: never
};
bool RecordingWatcher(void* context, int64_t examined, int64_t size) {
  WatchLog& watched = *static_cast<WatchLog*>(context);
  watched.Examined.push_back(examined);
  watched.Size = size;
  return watched.Examined.size() != watched.StopAtCall;
}

// The watcher hears of the scan's start and of every block searched, with
// the bytes examined from the end; a stop ends the scan at once, as status 4.
TEST_F(ReaderTest, ScanWatcherHearsOfEachBlockAndMayStopTheScan) {
  const int64_t block = static_cast<int64_t>(zipdir::ScanBlockSize);
  const int64_t size = 2 * block + 1000;
  std::string contents(static_cast<std::size_t>(size), 'x');
  struct Case {
    const char* Label;
    int64_t Signature;  // its position, or -1 for none
    std::size_t StopAtCall;
    std::vector<int64_t> Examined;
    int64_t Found;
    zipdir::ZipStatus Status;
  };
  // Each block begins on a page of the file, up to a page after where the
  // block size would put it: the first at 266240, the second, which ends 3
  // bytes into the first, at 8192, the third at 0.
  const auto pageUp = [](int64_t at) { return (at + 4095) / 4096 * 4096; };
  const int64_t first = pageUp(size - block);
  const int64_t second = pageUp(first + 3 - block);
  const Case cases[] = {
      {"no signature: every block", -1, 0, {0, size - first, size - second, size}, NoEndRecord, 1},
      {"found in the third block: no word after it", 2500, 0, {0, size - first, size - second}, 2500, 0},
      {"stopped before the first block", -1, 1, {0}, zipdir::ScanStopped, 4},
      {"stopped after the second block", -1, 3, {0, size - first, size - second}, zipdir::ScanStopped, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    std::string bytes = contents;
    if (c.Signature >= 0) bytes.replace(static_cast<std::size_t>(c.Signature), 4, Signature);
    UseArchive(bytes);
    WatchLog watched;
    watched.StopAtCall = c.StopAtCall;
    EXPECT_EQ(zipdir::FindEndRecord(Opened, {RecordingWatcher, &watched}), c.Found);
    EXPECT_EQ(watched.Examined, c.Examined);
    EXPECT_EQ(watched.Size, size);
    WatchLog again;
    again.StopAtCall = c.StopAtCall;
    EXPECT_EQ(OpenArchive(Opened, {RecordingWatcher, &again}), c.Status);
  }
}

}  // namespace
