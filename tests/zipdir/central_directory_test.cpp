// The central directory walk: names, extra summaries, comments and the cursor.
#include "zipdir/central_directory.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/zipdir/reader_fixture.h"

namespace {

using readertest::ReaderTest;
using testsupport::CentralEntry;
using testsupport::CentralHeaderBytes;
using testsupport::DirectoryArchive;
using testsupport::EndFields;
using testsupport::EndRecordBytes;
using testsupport::ExtraBlock;
using testsupport::NamedEntry;
using zipdir::EntryRecord;
using zipdir::IoStop;
using zipdir::ReadNextEntry;

// Each repeat carries the length reached so far, as in "long-name/0long-name/11", so text read
// from a shifted position differs from the expected text. The last repeat is cut to give exactly
// size bytes.
std::string Text(const std::string& seed, std::size_t size) {
  std::string text;
  while (text.size() < size) text += seed + std::to_string(text.size());
  text.resize(size);
  return text;
}

// The record's comment buffer does not end at the entry's comment: it can hold bytes of an earlier
// one. The caller therefore gives the length, which must not exceed the buffer, as nothing is
// checked here.
std::string CommentText(const EntryRecord& entry, std::size_t length) {
  return std::string(reinterpret_cast<const char*>(entry.Comment.data()), length);
}

// Where each header of a DirectoryArchive starts.
std::vector<int64_t> HeaderPositions(const std::vector<CentralEntry>& entries,
                                     const std::string& prefix = "") {
  // The result has one element more than there are entries, so at[i + 1] is the expected cursor
  // after entry i is read, for the last entry too. For the names "first" and "" it is {0, 51, 97}:
  // 46 fixed bytes and the name each time.
  std::vector<int64_t> positions;
  int64_t position = static_cast<int64_t>(prefix.size());
  for (const CentralEntry& entry : entries) {
    positions.push_back(position);
    position += static_cast<int64_t>(CentralHeaderBytes(entry).size());
  }
  positions.push_back(position);  // the end record
  return positions;
}

// One walk: the status, the cursor afterwards and a copy of the record after
// every call.
struct Step {
  // The record is held by value because the walk reuses a single one: a pointer would show the
  // last call's state in every step.
  zipdir::ZipStatus Status;
  int64_t Cursor;
  EntryRecord Record;
};

// Statuses and Cursors run in parallel, and their length has to equal the TotalEntries of the end
// record in Contents, since the test makes one call per element. Name becomes part of the test's
// name, so it must be unique and made of letters, digits and underscores. Check may be left empty.
struct WalkCase {
  std::string Name;
  std::string Contents;
  std::vector<zipdir::ZipStatus> Statuses;  // one per call
  std::vector<int64_t> Cursors;             // NextEntryPos after each call
  std::function<void(const std::vector<Step>&)> Check;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of a
// dump of the object's bytes.
void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.Name; }

// Each case is built in a block of its own, and its Check captures what it needs by value: the
// block's locals are gone by the time the test calls it.
std::vector<WalkCase> WalkCases() {
  std::vector<WalkCase> cases;
  {
    // The record keeps 255 bytes of the name while NameLength still tells 300. The comment "c1"
    // proves that the other 45 bytes are skipped before the next read. With the 4-byte prefix the
    // cursor moves from 4 to 4 + 46 + 300 + 2 = 352.
    const std::string name = Text("long-name/", 300);
    const std::vector<CentralEntry> entries = {NamedEntry(name, "", "c1"), NamedEntry("next")};
    const auto at = HeaderPositions(entries, "DATA");
    cases.push_back({"NameOf300Bytes", DirectoryArchive(entries, "DATA"), {0, 0}, {at[1], at[2]},
                     [name](const std::vector<Step>& steps) {
                       EXPECT_EQ(steps[0].Record.Header.NameLength, 300);
                       EXPECT_EQ(steps[0].Record.Name.View(), name.substr(0, 255));
                       EXPECT_EQ(CommentText(steps[0].Record, 2), "c1");
                       EXPECT_EQ(steps[1].Record.Name.View(), "next");
                     }});
  }
  {
    // An empty name has to overwrite the "first" left in the record by the call before, unlike the
    // extra summary and the comment, which stay when an entry has none.
    const std::vector<CentralEntry> entries = {NamedEntry("first"), NamedEntry("")};
    const auto at = HeaderPositions(entries);
    cases.push_back({"EmptyName", DirectoryArchive(entries), {0, 0}, {at[1], at[2]},
                     [](const std::vector<Step>& steps) {
                       EXPECT_EQ(steps[1].Record.Header.NameLength, 0);
                       EXPECT_EQ(steps[1].Record.Name.Length, 0);
                     }});
  }
  {
    const std::string extra = ExtraBlock(0x0009, "os2data") + ExtraBlock(0x5455, "\1\2\3\4\5");
    const std::vector<CentralEntry> entries = {NamedEntry("two-blocks", extra, "after both"), NamedEntry("n")};
    const auto at = HeaderPositions(entries);
    // Position of the first block's data: the fixed header, the 10-byte name and the block's own
    // 4-byte header, so 60. The summary covers the first block alone; the second, of 9 bytes,
    // matters here because the comment starts after both.
    const int64_t dataPos = at[0] + 46 + 10 + 4;
    cases.push_back({"TwoExtraBlocks", DirectoryArchive(entries), {0, 0}, {at[1], at[2]},
                     [dataPos](const std::vector<Step>& steps) {
                       const auto& extra = steps[0].Record.Extra;
                       EXPECT_EQ(steps[0].Record.Header.ExtraLength, 11 + 9);
                       EXPECT_EQ(extra.HeaderId, 0x0009);
                       EXPECT_EQ(extra.IdName.View(), "OS/2");
                       EXPECT_EQ(extra.DataSize, 7);
                       EXPECT_EQ(extra.DataPos, dataPos);
                       EXPECT_EQ(CommentText(steps[0].Record, 10), "after both");
                     }});
  }
  {
    // The first entry leaves a DataPos that the second's empty block must not touch.
    const std::vector<CentralEntry> entries = {NamedEntry("a", ExtraBlock(7, "xyz")),
                                               NamedEntry("b", ExtraBlock(0x000C, "") + ExtraBlock(1, "q"), "cmt")};
    const auto at = HeaderPositions(entries);
    // This is 51, and it must still stand in the record after the second call. A DataPos is
    // therefore meaningful just when DataSize is above 0.
    const int64_t firstDataPos = at[0] + 46 + 1 + 4;
    cases.push_back({"ExtraBlockOfDataSize0", DirectoryArchive(entries), {0, 0}, {at[1], at[2]},
                     [firstDataPos](const std::vector<Step>& steps) {
                       EXPECT_EQ(steps[0].Record.Extra.DataPos, firstDataPos);
                       const auto& extra = steps[1].Record.Extra;
                       EXPECT_EQ(extra.HeaderId, 0x000C);
                       EXPECT_EQ(extra.IdName.View(), "VAX/VMS");
                       EXPECT_EQ(extra.DataSize, 0);
                       EXPECT_EQ(extra.DataPos, firstDataPos);
                       EXPECT_EQ(CommentText(steps[1].Record, 3), "cmt");
                     }});
  }
  {
    // The 4 block header bytes take the 2 comment bytes after the 2-byte field
    // as the data size; the comment is still read from the field's end.
    const std::vector<CentralEntry> entries = {
        NamedEntry("short-extra", std::string("\x07\x00", 2), std::string("\x05\x00rest", 6)), NamedEntry("z")};
    const auto at = HeaderPositions(entries);
    // The position is counted from a full 4-byte block header, which gives 61, although the
    // comment itself begins at 46 + 11 + 2 = 59. The data position thus lies inside the comment,
    // and the comment cannot be located from it.
    const int64_t dataPos = at[0] + 46 + 11 + 4;
    cases.push_back({"ExtraFieldOf2Bytes", DirectoryArchive(entries), {0, 0}, {at[1], at[2]},
                     [dataPos](const std::vector<Step>& steps) {
                       const auto& extra = steps[0].Record.Extra;
                       EXPECT_EQ(extra.HeaderId, 7);
                       EXPECT_EQ(extra.IdName.View(), "AV info");
                       EXPECT_EQ(extra.DataSize, 5);
                       EXPECT_EQ(extra.DataPos, dataPos);
                       EXPECT_EQ(CommentText(steps[0].Record, 6), std::string("\x05\x00rest", 6));
                       EXPECT_EQ(steps[1].Record.Name.View(), "z");
                     }});
  }
  {
    // The block declares 60000 bytes but holds 9. The summary reports the declared size unchanged,
    // while the comment is found by the header's ExtraLength of 13, at 46 + 14 + 13 = 73. Code
    // that uses DataSize has to bound it by the field itself.
    const std::vector<CentralEntry> entries = {
        NamedEntry("overlong-block", ExtraBlock(0xFFFF, 60000, "only-this"), "comment"), NamedEntry("y")};
    const auto at = HeaderPositions(entries);
    cases.push_back({"FirstBlockDeclaresMoreThanTheField", DirectoryArchive(entries), {0, 0}, {at[1], at[2]},
                     [](const std::vector<Step>& steps) {
                       EXPECT_EQ(steps[0].Record.Extra.DataSize, 60000);
                       EXPECT_EQ(steps[0].Record.Extra.IdName.View(), "Proprietary");
                       EXPECT_EQ(CommentText(steps[0].Record, 7), "comment");
                     }});
  }
  {
    // The record keeps 255 bytes of the comment, yet the cursor passes all 400: the next header is
    // at 46 + 1 + 400 = 447.
    const std::string comment = Text("comment ", 400);
    const std::vector<CentralEntry> entries = {NamedEntry("c", "", comment), NamedEntry("after")};
    const auto at = HeaderPositions(entries);
    cases.push_back({"CommentOf400Bytes", DirectoryArchive(entries), {0, 0}, {at[1], at[2]},
                     [comment](const std::vector<Step>& steps) {
                       EXPECT_EQ(steps[0].Record.Header.CommentLength, 400);
                       EXPECT_EQ(CommentText(steps[0].Record, 255), comment.substr(0, 255));
                       EXPECT_EQ(steps[1].Record.Name.View(), "after");
                     }});
  }
  {
    // An entry with no extra field and no comment leaves the previous ones in a reused record. The
    // zero lengths in its header are what tells a caller that Extra and Comment belong to an
    // earlier entry.
    const std::vector<CentralEntry> entries = {NamedEntry("with", ExtraBlock(9, "abcd"), "old comment"),
                                               NamedEntry("without")};
    const auto at = HeaderPositions(entries);
    cases.push_back({"StaleExtraAndCommentAfterAnEntryWithout", DirectoryArchive(entries), {0, 0},
                     {at[1], at[2]}, [](const std::vector<Step>& steps) {
                       const EntryRecord& second = steps[1].Record;
                       EXPECT_EQ(second.Header.ExtraLength, 0);
                       EXPECT_EQ(second.Header.CommentLength, 0);
                       EXPECT_EQ(second.Extra.HeaderId, 9);
                       EXPECT_EQ(second.Extra.IdName.View(), "OS/2");
                       EXPECT_EQ(second.Extra.DataSize, 4);
                       EXPECT_EQ(second.Extra.DataPos, steps[0].Record.Extra.DataPos);
                       EXPECT_EQ(CommentText(second, 11), "old comment");
                     }});
  }
  {
    // The extra call reads the end record where the next header would be.
    EndFields end;
    // With 30 comment bytes the end record is 52 bytes long, enough to be read as a 46-byte
    // header. The third call so gets as far as the signature and returns 1, where the next case
    // returns 2.
    end.Comment = Text("archive comment ", 30);
    const std::vector<CentralEntry> entries = {NamedEntry("one"), NamedEntry("two")};
    const auto at = HeaderPositions(entries);
    std::string archive = DirectoryArchive(entries, "", end);
    // Patches the low byte of the count at offset 10 of the end record, which starts at at[2]. The
    // header handed over is then the end record's bytes, but the name is not read, so "two" stays,
    // and the cursor does not move.
    archive[at[2] + 10] = 3;  // TotalEntries
    cases.push_back({"TotalEntriesOneTooMany", archive, {0, 0, 1}, {at[1], at[2], at[2]},
                     [](const std::vector<Step>& steps) {
                       EXPECT_EQ(steps[2].Record.Header.Signature, zipdir::EndSignature);
                       EXPECT_EQ(steps[2].Record.Name.View(), "two");
                     }});
  }
  {
    // Without a comment fewer than 46 bytes follow the end record.
    const std::vector<CentralEntry> entries = {NamedEntry("one")};
    const auto at = HeaderPositions(entries);
    // The end record alone has 22 bytes, so the header read comes up short and status 2 is
    // returned. A short read leaves the record's header as it was: the signature seen afterwards
    // is still that of "one".
    std::string archive = DirectoryArchive(entries);
    archive[at[1] + 10] = 2;
    cases.push_back({"TotalEntriesOneTooManyWithoutComment", archive, {0, 2}, {at[1], at[1]},
                     [](const std::vector<Step>& steps) {
                       EXPECT_EQ(steps[1].Record.Header.Signature, zipdir::CentralSignature);
                       EXPECT_EQ(steps[1].Record.Name.View(), "one");
                     }});
  }
  {
    // The end record stands before the directory, whose second header is cut
    // off by the end of the file after 30 bytes.
    EndFields end;
    // Two entries are declared, so a second call is made. The offset of 22 is the size of this end
    // record, which has no comment and comes first in the file.
    end.TotalEntries = 2;
    end.CentralOffset = 22;
    const CentralEntry first = NamedEntry("first", ExtraBlock(7, "x"), "c");
    const std::string firstBytes = CentralHeaderBytes(first);
    const std::string archive = EndRecordBytes(end) + firstBytes + CentralHeaderBytes(NamedEntry("cut")).substr(0, 30);
    // The first entry takes 46 + 5 + 5 + 1 = 57 bytes, which puts the cut header at 79. The 30
    // bytes that are there include its name length of 3, yet NameLength must remain 5: a partial
    // header is not copied into the record.
    const int64_t second = 22 + static_cast<int64_t>(firstBytes.size());
    cases.push_back({"DirectoryCutInAFixedHeader", archive, {0, 2}, {second, second},
                     [](const std::vector<Step>& steps) {
                       EXPECT_EQ(steps[1].Record.Header.NameLength, 5);
                       EXPECT_EQ(steps[1].Record.Name.View(), "first");
                     }});
  }
  {
    CentralEntry bad = NamedEntry("bad");
    // One byte off the valid signature. Status 1 hands over the fixed header as read, which Method
    // 99 shows, but leaves the name of the entry before in place and the cursor on the bad header.
    bad.Signature = 0x02014B51;
    bad.Method = 99;
    const std::vector<CentralEntry> entries = {NamedEntry("good"), bad};
    const auto at = HeaderPositions(entries);
    cases.push_back({"WrongHeaderSignature", DirectoryArchive(entries), {0, 1}, {at[1], at[1]},
                     [](const std::vector<Step>& steps) {
                       EXPECT_EQ(steps[1].Record.Header.Signature, 0x02014B51u);
                       EXPECT_EQ(steps[1].Record.Header.Method, 99);
                       EXPECT_EQ(steps[1].Record.Name.View(), "good");
                     }});
  }
  {
    // A skip past the end of the file is no failure by itself; the next header
    // read there comes up short.
    CentralEntry skipping = NamedEntry(Text("n", 260));
    // The entry holds 260 name bytes but declares 300. The 255 that are kept can be read, so the
    // call succeeds and moves the cursor to 368, past the file's end at 22 + 46 + 260 = 328.
    skipping.DeclaredNameLength = 300;
    EndFields end;
    end.TotalEntries = 2;
    end.CentralOffset = 22;
    const std::string archive = EndRecordBytes(end) + CentralHeaderBytes(skipping);
    const int64_t past = 22 + 46 + 300;
    cases.push_back({"SkipPastTheEnd", archive, {0, 2}, {past, past},
                     [](const std::vector<Step>& steps) { EXPECT_EQ(steps[0].Record.Name.Length, 255); }});
  }
  {
    // Every field of the fixed header is handed over as read.
    CentralEntry full = NamedEntry("fields.bin");
    full.VersionMadeBy = 0x0B17;
    full.VersionNeeded = 0x002D;
    full.Flags = 0x0809;
    full.Method = 14;
    full.Time = 0x8DAF;
    full.Date = 0x1A6E;
    full.Crc32 = 0xDEADBEEF;
    full.CompressedSize = 0xFFFFFFFF;
    full.UncompressedSize = 0x80000001;
    full.DiskStart = 0xFFFF;
    full.InternalAttr = 0x0001;
    full.ExternalAttr = 0x81A40000;
    full.LocalHeaderOffset = 0x12345678;
    const std::vector<CentralEntry> entries = {full};
    const auto at = HeaderPositions(entries);
    cases.push_back({"FixedHeaderFields", DirectoryArchive(entries), {0}, {at[1]},
                     [](const std::vector<Step>& steps) {
                       const zipdir::CentralHeader& h = steps[0].Record.Header;
                       EXPECT_EQ(h.Signature, zipdir::CentralSignature);
                       EXPECT_EQ(h.VersionMadeBy, 0x0B17);
                       EXPECT_EQ(h.VersionNeeded, 0x002D);
                       EXPECT_EQ(h.Flags, 0x0809);
                       EXPECT_EQ(h.Method, 14);
                       EXPECT_EQ(h.Time, 0x8DAF);
                       EXPECT_EQ(h.Date, 0x1A6E);
                       EXPECT_EQ(h.Crc32, 0xDEADBEEFu);
                       EXPECT_EQ(h.CompressedSize, 0xFFFFFFFFu);
                       EXPECT_EQ(h.UncompressedSize, 0x80000001u);
                       EXPECT_EQ(h.NameLength, 10);
                       EXPECT_EQ(h.ExtraLength, 0);
                       EXPECT_EQ(h.CommentLength, 0);
                       EXPECT_EQ(h.DiskStart, 0xFFFF);
                       EXPECT_EQ(h.InternalAttr, 1);
                       EXPECT_EQ(h.ExternalAttr, 0x81A40000u);
                       EXPECT_EQ(h.LocalHeaderOffset, 0x12345678u);
                     }});
  }
  return cases;
}

class WalkTableTest : public ReaderTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkTableTest, WalksTheDirectory) {
  const WalkCase& c = GetParam();
  // Checked before the loop, which indexes both vectors with the same counter.
  ASSERT_EQ(c.Statuses.size(), c.Cursors.size());
  UseArchive(c.Contents);
  ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
  // Ties the case's number of calls to the count in the archive, so a case whose table and end
  // record disagree stops here and not in a puzzling step.
  ASSERT_EQ(Opened.EndRec.TotalEntries, c.Statuses.size());
  // One record serves the whole walk. The cases about stale names, comments and positions depend
  // on it: with a fresh record in each turn they would have nothing left over to look at.
  EntryRecord record;
  std::vector<Step> steps;
  for (std::size_t call = 0; call < c.Statuses.size(); ++call) {
    SCOPED_TRACE("call " + std::to_string(call + 1));
    const zipdir::ZipStatus status = ReadNextEntry(Opened, record);
    steps.push_back({status, Opened.NextEntryPos, record});
    EXPECT_EQ(status, c.Statuses[call]);
    EXPECT_EQ(Opened.NextEntryPos, c.Cursors[call]);
  }
  // An empty std::function throws when called, hence the test. The steps are complete by now, so a
  // Check may index one for each status.
  if (c.Check) c.Check(steps);
}

INSTANTIATE_TEST_SUITE_P(Cases, WalkTableTest, ::testing::ValuesIn(WalkCases()),
                         [](const auto& info) { return info.param.Name; });

// A name, an extra block header or a comment that runs past the end of the
// file is a complete read that comes up short: the I/O stop with 100.
TEST_F(ReaderTest, TextsRunningPastTheEndAreTheIoStop) {
  struct Case {
    std::string Name;
    CentralEntry Entry;
    // Counted from the start of the central header, so 46 is the end of its fixed part. The end
    // record stands in front of the directory to let the file end in the middle of an entry.
    std::size_t Keep;  // bytes of the entry that the file holds
  };
  std::vector<Case> cases;
  cases.push_back({"name", NamedEntry(Text("name", 50)), 46 + 10});
  cases.push_back({"extra block header", NamedEntry("n", ExtraBlock(7, "data")), 46 + 1 + 3});
  // Nothing is cut here: the entry is 46 + 1 + 2 bytes long. The block's id can be read, but the
  // file ends before its size.
  cases.push_back({"second word of the extra block header", NamedEntry("n", std::string("\x07\x00", 2)), 46 + 1 + 2});
  cases.push_back({"comment", NamedEntry("n", "", Text("comment", 40)), 46 + 1 + 20});
  // The record would take 255 bytes of this comment and the file holds 254, so the read fails by a
  // single byte.
  cases.push_back({"long comment", NamedEntry("n", "", Text("comment", 400)), 46 + 1 + 254});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EndFields end;
    end.TotalEntries = 1;
    end.CentralOffset = 22;
    UseArchive(EndRecordBytes(end) + CentralHeaderBytes(c.Entry).substr(0, c.Keep));
    ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
    EntryRecord record;
    // Unlike a short fixed header, which is status 2, a short text leaves the call as an
    // exception. FAIL() returns from the test, so the cases after a call that does not throw are
    // not run.
    try {
      ReadNextEntry(Opened, record);
      FAIL() << "no I/O stop";
    } catch (const IoStop& stop) {
      EXPECT_EQ(stop.ErrorNumber, zipdir::ShortReadError);
      // The null check has to come first: EXPECT_STRNE counts a null pointer as different from ""
      // and would let it pass.
      ASSERT_NE(stop.Routine, nullptr);
      EXPECT_STRNE(stop.Routine, "");
    }
    // The cursor stays on the entry's header: it moves once the whole entry has been read, not
    // field by field.
    EXPECT_EQ(Opened.NextEntryPos, 22);
  }
}

TEST(ExtraIdNameTest, NamesTheKnownIds) {
  // The unknown ids include near misses: 0x0700 is 0x0007 with its bytes swapped, 0x7874 is one
  // below a known id, and 0x0008 lies between two.
  const std::vector<std::pair<uint16_t, std::string>> cases = {
      {0x0007, "AV info"},     {0x0009, "OS/2"},        {0x000C, "VAX/VMS"},
      {0x0001, "Zip64"},       {0x000A, "NTFS"},        {0x000D, "Unix"},
      {0x5455, "Ext. time"},   {0x5855, "Unix old"},    {0x7855, "Unix UID"},
      {0x7875, "Unix IDs"},    {0x7075, "UTF-8 path"},  {0x6375, "UTF-8 note"},
      {0x9901, "AES"},         {0xCAFE, "Java JAR"},    {0xD935, "Android"},
      {0xA11E, "Alignment"},   {0xFFFF, "Proprietary"}, {0x0000, "Proprietary"},
      {0x0008, "Proprietary"}, {0x0700, "Proprietary"}, {0x7874, "Proprietary"},
  };
  for (const auto& [id, name] : cases) {
    EXPECT_EQ(zipdir::ExtraIdName(id), name) << id;
    // The limit is the length of "Proprietary", the fallback, so a name added for a new id must
    // not be longer than that.
    EXPECT_LE(zipdir::ExtraIdName(id).size(), 11u) << id;
  }
}

TEST(MinWordTest, IsTheSmallerUnsignedValue) {
  EXPECT_EQ(zipdir::MinWord(300, 255), 255);
  EXPECT_EQ(zipdir::MinWord(255, 300), 255);
  EXPECT_EQ(zipdir::MinWord(0, 15), 0);
  // Read as a signed 16-bit number, 0xFFFF would be -1 and come out as the smaller.
  EXPECT_EQ(zipdir::MinWord(0xFFFF, 15), 15);
  EXPECT_EQ(zipdir::MinWord(7, 7), 7);
}

// The blocks of an extra field in order, each with the data the field holds
// of it: a block that declares more than is left gets the rest, and fewer than
// 4 bytes left end the walk.
TEST(ExtraBlocks, EachBlockWithTheDataTheFieldHolds) {
  struct Case {
    const char* Label;
    std::string Field;
    std::vector<std::pair<uint16_t, std::string>> Blocks;
  };
  // In the third case the field is cut to 9 bytes: a 4-byte block header that declares 8, then 5
  // bytes of data, which are handed over. In the last, "xyz" is too short for a block header and
  // is dropped without an error. A block with no data still gets its call.
  const std::vector<Case> cases = {
      {"none", "", {}},
      {"two blocks", ExtraBlock(0x000A, "ntfs") + ExtraBlock(0x5455, ""), {{0x000A, "ntfs"}, {0x5455, ""}}},
      {"a block that declares more than is left", ExtraBlock(0x0001, "12345678").substr(0, 9),
       {{0x0001, "12345"}}},
      {"3 bytes after a block", ExtraBlock(0x7075, "ab") + "xyz", {{0x7075, "ab"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    std::vector<std::pair<uint16_t, std::string>> blocks;
    zipdir::ForEachExtraBlock(c.Field, [&blocks](zipdir::ExtraBlockView block) {
      blocks.emplace_back(block.HeaderId, std::string(block.Data));
    });
    EXPECT_EQ(blocks, c.Blocks);
  }
}

}  // namespace
