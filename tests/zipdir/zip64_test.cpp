// Zip64 end records and their locator, the Zip64 extra block of a central
// header, and data before the archive.
#include <string>
#include <vector>

#include "tests/zipdir/reader_fixture.h"
#include "zipdir/central_directory.h"

namespace {

using readertest::ReaderTest;
using testsupport::CentralEntry;
using testsupport::CentralHeaderBytes;
using testsupport::DirectoryArchive;
using testsupport::EndFields;
using testsupport::EndRecordBytes;
using testsupport::ExtraBlock;
using testsupport::NamedEntry;
using testsupport::Zip64DirectoryArchive;
using testsupport::Zip64EndFields;
using testsupport::Zip64EndRecordBytes;
using testsupport::Zip64ExtraData;
using testsupport::Zip64LocatorBytes;
using zipdir::EntryRecord;
using zipdir::ReadNextEntry;

std::vector<CentralEntry> ThreeEntries() { return {NamedEntry("first"), NamedEntry("second"), NamedEntry("third")}; }

std::string DirectoryBytes(const std::vector<CentralEntry>& entries) {
  std::string bytes;
  for (const CentralEntry& entry : entries) bytes += CentralHeaderBytes(entry);
  return bytes;
}

std::vector<std::string> WalkNames(zipdir::Archive& archive, uint64_t count) {
  std::vector<std::string> names;
  EntryRecord entry;
  for (uint64_t k = 0; k < count; ++k) {
    if (ReadNextEntry(archive, entry) != 0) break;
    names.emplace_back(entry.Name.View());
  }
  return names;
}

TEST_F(ReaderTest, Zip64EndRecordGivesTheCountSizeAndOffset) {
  const std::string local = "LOCALDATA";
  const std::string directory = DirectoryBytes(ThreeEntries());
  UseArchive(Zip64DirectoryArchive(ThreeEntries(), local));
  ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
  EXPECT_TRUE(Opened.Directory.Zip64);
  EXPECT_EQ(Opened.Location.Zip64EndRecordPosition, static_cast<int64_t>(local.size() + directory.size()));
  EXPECT_EQ(Opened.Location.Zip64EndRec.TotalEntries, 3u);
  EXPECT_EQ(Opened.Location.Zip64EndRec.CentralSize, directory.size());
  EXPECT_EQ(Opened.Location.Zip64EndRec.CentralOffset, local.size());
  // The classic record stays as stored; the walk goes by the Zip64 one.
  EXPECT_EQ(Opened.EndRec.TotalEntries, 0xFFFF);
  EXPECT_EQ(Opened.EndRec.CentralOffset, 0xFFFFFFFFu);
  EXPECT_EQ(Opened.Directory.Entries, 3u);
  EXPECT_EQ(Opened.CentralStart, static_cast<int64_t>(local.size()));
  EXPECT_EQ(Opened.NextEntryPos, Opened.CentralStart);
  EXPECT_EQ(Opened.Location.BytesBeforeArchive, 0);
  EXPECT_EQ(WalkNames(Opened, 3), (std::vector<std::string>{"first", "second", "third"}));
  EntryRecord entry;
  EXPECT_EQ(ReadNextEntry(Opened, entry), 1);  // the Zip64 end record follows the directory
}

// The locator is looked for only when the classic record has a saturated
// field; otherwise the classic values stand, whatever stands before it.
TEST_F(ReaderTest, LocatorIsLookedForOnlyWhenAClassicFieldIsSaturated) {
  const std::vector<CentralEntry> entries = ThreeEntries();
  const std::string directory = DirectoryBytes(entries);
  Zip64EndFields zip64;
  zip64.DiskEntries = zip64.TotalEntries = 3;
  zip64.CentralSize = directory.size();
  zip64.CentralOffset = 0;
  struct Case {
    const char* Field;
    bool Zip64;
  };
  const std::vector<Case> cases = {{"none", false},       {"DiskNumber", true},   {"StartDisk", true},
                                   {"DiskEntries", true}, {"TotalEntries", true}, {"CentralSize", true},
                                   {"CentralOffset", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Field);
    EndFields end;
    end.DiskEntries = end.TotalEntries = 2;  // the classic count differs from the Zip64 one
    end.CentralSize = static_cast<uint32_t>(directory.size());
    end.CentralOffset = 0;
    const std::string field = c.Field;
    if (field == "DiskNumber") end.DiskNumber = 0xFFFF;
    if (field == "StartDisk") end.StartDisk = 0xFFFF;
    if (field == "DiskEntries") end.DiskEntries = 0xFFFF;
    if (field == "TotalEntries") end.TotalEntries = 0xFFFF;
    if (field == "CentralSize") end.CentralSize = 0xFFFFFFFF;
    if (field == "CentralOffset") end.CentralOffset = 0xFFFFFFFF;
    UseArchive(directory + Zip64EndRecordBytes(zip64) + Zip64LocatorBytes(directory.size()) +
               EndRecordBytes(end));
    ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
    EXPECT_EQ(Opened.Directory.Zip64, c.Zip64);
    EXPECT_EQ(Opened.Directory.Entries, c.Zip64 ? 3u : (field == "TotalEntries" ? 0xFFFFu : 2u));
    EXPECT_EQ(Opened.Location.Zip64EndRecordPosition,
              c.Zip64 ? static_cast<int64_t>(directory.size()) : zipdir::NoEndRecord);
  }
}

TEST_F(ReaderTest, SaturatedRecordWithoutALocatorKeepsTheClassicValues) {
  EndFields end;
  end.DiskNumber = 0xFFFF;
  end.TotalEntries = 1;
  end.DiskEntries = 1;
  const std::string directory = DirectoryBytes({NamedEntry("only")});
  end.CentralSize = static_cast<uint32_t>(directory.size());
  UseArchive(directory + EndRecordBytes(end));
  ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
  EXPECT_FALSE(Opened.Directory.Zip64);
  EXPECT_EQ(Opened.Directory.Entries, 1u);
  EXPECT_EQ(WalkNames(Opened, 1), std::vector<std::string>{"only"});
}

// A locator whose Zip64 end record is not where it points, nor right before
// the locator: a wrong signature is status 1, fewer than 56 bytes status 2.
TEST_F(ReaderTest, LocatorWithoutItsRecordFails) {
  const std::string directory = DirectoryBytes(ThreeEntries());
  Zip64EndFields wrong;
  wrong.Signature = 0x06064B51;
  const std::string wrongRecord = Zip64EndRecordBytes(wrong);
  struct Case {
    const char* Label;
    std::string Before;  // between the directory and the locator
    uint64_t Offset;
    zipdir::ZipStatus Status;
  };
  const uint64_t locatorAt = directory.size() + 60;
  const std::vector<Case> cases = {
      {"pointing into the directory", std::string(60, 'z'), 0, 1},
      {"a record of the wrong signature", wrongRecord + "zzzz", directory.size(), 1},
      {"pointing 30 bytes before the end", std::string(60, 'z'), locatorAt + 20 + 22 - 30, 2},
      {"pointing past the end", std::string(60, 'z'), 1 << 20, 2},
      {"pointing beyond any file", std::string(60, 'z'), ~uint64_t{0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    EndFields end;
    end.DiskEntries = end.TotalEntries = 0xFFFF;
    end.CentralSize = end.CentralOffset = 0xFFFFFFFF;
    UseArchive(directory + c.Before + Zip64LocatorBytes(c.Offset) + EndRecordBytes(end));
    EXPECT_EQ(zipdir::OpenArchive(Opened), c.Status);
    EXPECT_FALSE(Opened.Directory.Zip64);
  }
}

// A classic record that would read fine, but with a saturated field (here
// only DiskNumber, 65535) and a locator's signature 20 bytes before it: the
// locator leads to no Zip64 end record (its offset points at the central
// header, and no record stands right before it), and that is a signature
// error, status 1. The same bytes with one byte of the locator's signature
// changed are a classic archive of one entry.
TEST_F(ReaderTest, SaturatedClassicRecordWithALocatorButNoZip64RecordIsStatus1) {
  const std::string header(
      "PK\1\2"            // central header signature
      "\x14\x00\x14\x00"  // version made by, version needed
      "\x00\x00\x00\x00"  // flags, method
      "\x00\x00\x21\x00"  // time, date
      "\x00\x00\x00\x00"  // CRC-32
      "\x00\x00\x00\x00"  // compressed size
      "\x00\x00\x00\x00"  // uncompressed size
      "\x01\x00\x00\x00"  // name length 1, extra length 0
      "\x00\x00\x00\x00"  // comment length, disk start
      "\x00\x00"          // internal attributes
      "\x00\x00\x00\x00"  // external attributes
      "\x00\x00\x00\x00"  // local header offset
      "a",
      47);
  const std::string locator(
      "PK\6\7"                            // Zip64 locator signature
      "\x00\x00\x00\x00"                  // disk of the Zip64 end record
      "\x00\x00\x00\x00\x00\x00\x00\x00"  // its offset: the central header's
      "\x01\x00\x00\x00",                 // total disks
      20);
  const std::string end(
      "PK\5\6"            // end signature
      "\xFF\xFF\x00\x00"  // DiskNumber 65535, StartDisk 0
      "\x01\x00\x01\x00"  // DiskEntries 1, TotalEntries 1
      "\x2F\x00\x00\x00"  // CentralSize 47
      "\x00\x00\x00\x00"  // CentralOffset 0
      "\x00\x00",         // CommentLength 0
      22);
  const std::string archive = header + locator + end;
  ASSERT_EQ(archive.size(), 89u);
  UseArchive(archive);
  EXPECT_EQ(zipdir::OpenArchive(Opened), 1);
  EXPECT_EQ(Opened.Location.EndRecordPosition, 67);
  EXPECT_FALSE(Opened.Directory.Zip64);
  EXPECT_EQ(Opened.EndRec.DiskNumber, 0xFFFF);

  std::string noLocator = archive;
  noLocator[47 + 3] = '\x08';  // "PK\6\x08": no locator's signature
  UseArchive(noLocator);
  ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
  EXPECT_FALSE(Opened.Directory.Zip64);
  EXPECT_EQ(Opened.Directory.Entries, 1u);
  EXPECT_EQ(WalkNames(Opened, 1), std::vector<std::string>{"a"});
}

// OpenArchive sets the whole location anew: nothing of a Zip64 archive with
// data before it stays for a classic archive opened after it, nor for a file
// without an end record.
TEST_F(ReaderTest, LocationHoldsNothingOfTheArchiveBefore) {
  const std::string stub(300, '\x90');
  UseArchive(stub + Zip64DirectoryArchive(ThreeEntries(), "LOCAL"));
  ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
  ASSERT_TRUE(Opened.Directory.Zip64);
  ASSERT_EQ(Opened.Location.BytesBeforeArchive, 300);

  UseArchive(DirectoryArchive({NamedEntry("only")}));
  ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
  const zipdir::DirectoryLocation& location = Opened.Location;
  EXPECT_FALSE(Opened.Directory.Zip64);
  EXPECT_EQ(location.Zip64EndRecordPosition, zipdir::NoEndRecord);
  EXPECT_EQ(location.Zip64EndRec.TotalEntries, 0u);
  EXPECT_EQ(location.BytesBeforeArchive, 0);
  EXPECT_EQ(Opened.Directory.Entries, 1u);

  UseArchive(std::string(100, 'x'));
  EXPECT_EQ(zipdir::OpenArchive(Opened), 1);
  EXPECT_EQ(location.EndRecordPosition, zipdir::NoEndRecord);
  EXPECT_EQ(Opened.Directory.Entries, 0u);
}

// Data before a Zip64 archive: the locator's offset misses the record by the
// data's size, and the record stands right before the locator. Every offset
// is then moved by the difference.
TEST_F(ReaderTest, Zip64RecordRightBeforeTheLocatorWithDataBeforeTheArchive) {
  const std::string stub = "#!/bin/sh\nexit 0\n" + std::string(100, '\x90');
  const std::string local = "LOCAL";
  std::vector<CentralEntry> entries = ThreeEntries();
  entries[1].LocalHeaderOffset = 3;
  UseArchive(stub + Zip64DirectoryArchive(entries, local));
  ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
  EXPECT_TRUE(Opened.Directory.Zip64);
  const int64_t directorySize = static_cast<int64_t>(DirectoryBytes(entries).size());
  EXPECT_EQ(Opened.Location.Zip64EndRecordPosition,
            static_cast<int64_t>(stub.size() + local.size()) + directorySize);
  EXPECT_EQ(Opened.Location.BytesBeforeArchive, static_cast<int64_t>(stub.size()));
  EXPECT_EQ(Opened.CentralStart, static_cast<int64_t>(stub.size() + local.size()));
  EXPECT_EQ(Opened.Location.Zip64EndRec.CentralOffset, local.size());  // as stored
  EntryRecord entry;
  ASSERT_EQ(ReadNextEntry(Opened, entry), 0);
  ASSERT_EQ(ReadNextEntry(Opened, entry), 0);
  EXPECT_EQ(entry.Name.View(), "second");
  EXPECT_EQ(entry.LocalHeaderOffset, 3 + stub.size());
  EXPECT_EQ(entry.Header.LocalHeaderOffset, 3u);
  ASSERT_EQ(ReadNextEntry(Opened, entry), 0);
  EXPECT_EQ(ReadNextEntry(Opened, entry), 1);
}

TEST_F(ReaderTest, DataBeforeAClassicArchive) {
  const std::string stub(777, '\x7f');
  const std::vector<CentralEntry> entries = ThreeEntries();
  const std::string archive = DirectoryArchive(entries, "local data");
  UseArchive(stub + archive);
  ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
  EXPECT_EQ(Opened.Location.BytesBeforeArchive, 777);
  EXPECT_EQ(Opened.CentralStart, 777 + 10);
  EXPECT_EQ(Opened.EndRec.CentralOffset, 10u);
  EXPECT_EQ(WalkNames(Opened, 3), (std::vector<std::string>{"first", "second", "third"}));
}

// The data before the archive is looked for only where the directory's start
// holds no central signature, only with entries to walk, and only forwards.
TEST_F(ReaderTest, NoDataBeforeTheArchiveWhereTheDirectoryIsFound) {
  const std::vector<CentralEntry> entries = ThreeEntries();
  struct Case {
    const char* Label;
    std::string Contents;
    zipdir::ZipStatus Status;
  };
  EndFields wrongOffset;
  const std::string directory = DirectoryBytes(entries);
  wrongOffset.DiskEntries = wrongOffset.TotalEntries = 3;
  wrongOffset.CentralSize = static_cast<uint32_t>(directory.size());
  wrongOffset.CentralOffset = 30;  // inside the directory, where no header starts
  EndFields noEntries = wrongOffset;
  noEntries.DiskEntries = noEntries.TotalEntries = 0;
  EndFields tooLarge = wrongOffset;
  tooLarge.CentralSize = 5000;
  const std::vector<Case> cases = {
      {"the directory where the record says", DirectoryArchive(entries, std::string(50, 'x')), 0},
      {"a wrong offset", directory + EndRecordBytes(wrongOffset), 0},
      {"no entries", "xx" + directory + EndRecordBytes(noEntries), 0},
      {"a size larger than the file before the record", "xx" + directory + EndRecordBytes(tooLarge), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    UseArchive(c.Contents);
    ASSERT_EQ(zipdir::OpenArchive(Opened), c.Status);
    EXPECT_EQ(Opened.Location.BytesBeforeArchive, 0);
    EXPECT_EQ(Opened.CentralStart, static_cast<int64_t>(Opened.EndRec.CentralOffset));
  }
}

// Each combination of saturated fields takes its values from the Zip64 extra
// block, in APPNOTE order, wherever the block stands in the extra field.
TEST_F(ReaderTest, Zip64ExtraBlockGivesTheSaturatedFields) {
  const uint64_t usize = 0x123456789AULL, csize = 0x0FEDCBA987ULL, offset = 0x500000000ULL;
  const uint32_t disk = 70000;
  for (int mask = 0; mask < 16; ++mask) {
    for (const bool afterAnother : {false, true}) {
      SCOPED_TRACE(std::to_string(mask) + (afterAnother ? " after another block" : " first"));
      CentralEntry entry = NamedEntry("big");
      entry.UncompressedSize = 1000;
      entry.CompressedSize = 500;
      entry.LocalHeaderOffset = 7;
      entry.DiskStart = 0;
      std::vector<uint64_t> values;
      if (mask & 1) entry.UncompressedSize = 0xFFFFFFFF, values.push_back(usize);
      if (mask & 2) entry.CompressedSize = 0xFFFFFFFF, values.push_back(csize);
      if (mask & 4) entry.LocalHeaderOffset = 0xFFFFFFFF, values.push_back(offset);
      if (mask & 8) entry.DiskStart = 0xFFFF;
      const std::string block = ExtraBlock(0x0001, Zip64ExtraData(values, (mask & 8) ? disk : -1));
      entry.Extra = afterAnother ? ExtraBlock(0x5455, std::string(5, 't')) + block : block;
      entry.Comment = "after";
      UseArchive(DirectoryArchive({entry}));
      ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
      EntryRecord record;
      ASSERT_EQ(ReadNextEntry(Opened, record), 0);
      EXPECT_EQ(record.UncompressedSize, (mask & 1) ? usize : 1000u);
      EXPECT_EQ(record.CompressedSize, (mask & 2) ? csize : 500u);
      EXPECT_EQ(record.LocalHeaderOffset, (mask & 4) ? offset : 7u);
      EXPECT_EQ(record.DiskStart, (mask & 8) ? disk : 0u);
      EXPECT_EQ(record.Header.UncompressedSize, (mask & 1) ? 0xFFFFFFFFu : 1000u);  // as stored
      EXPECT_EQ(record.Extra.IdName.View(), afterAnother ? "Ext. time" : "Zip64");
      EXPECT_EQ(std::string(reinterpret_cast<char*>(record.Comment.data()), 5), "after");
    }
  }
}

// A block too short for a saturated field leaves that field and the later ones
// as stored; without a block every field stays as stored.
TEST_F(ReaderTest, ShortOrMissingZip64ExtraBlockLeavesTheStoredValues) {
  struct Case {
    const char* Label;
    std::string Extra;
    uint64_t Uncompressed;
    uint64_t Compressed;
  };
  const std::string both = Zip64ExtraData({5000000000ULL, 6000000000ULL});
  const std::vector<Case> cases = {
      {"whole", ExtraBlock(1, both), 5000000000ULL, 6000000000ULL},
      {"a byte short", ExtraBlock(1, both.substr(0, 15)), 5000000000ULL, 0xFFFFFFFF},
      {"7 bytes", ExtraBlock(1, both.substr(0, 7)), 0xFFFFFFFF, 0xFFFFFFFF},
      {"declared longer than the field", ExtraBlock(1, 40, both.substr(0, 8)), 5000000000ULL, 0xFFFFFFFF},
      {"missing", ExtraBlock(0x000A, both), 0xFFFFFFFF, 0xFFFFFFFF},
      {"no extra field", "", 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    CentralEntry entry = NamedEntry("big");
    entry.UncompressedSize = entry.CompressedSize = 0xFFFFFFFF;
    entry.Extra = c.Extra;
    UseArchive(DirectoryArchive({entry, NamedEntry("next")}));
    ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
    EntryRecord record;
    ASSERT_EQ(ReadNextEntry(Opened, record), 0);
    EXPECT_EQ(record.UncompressedSize, c.Uncompressed);
    EXPECT_EQ(record.CompressedSize, c.Compressed);
    ASSERT_EQ(ReadNextEntry(Opened, record), 0);
    EXPECT_EQ(record.Name.View(), "next");
    EXPECT_EQ(record.UncompressedSize, 0u);
  }
}

// 70,000 entries: more than the classic count holds. Every one is walked.
TEST_F(ReaderTest, SeventyThousandEntries) {
  std::vector<CentralEntry> entries;
  for (int k = 0; k < 70000; ++k) entries.push_back(NamedEntry("f" + std::to_string(k)));
  UseArchive(Zip64DirectoryArchive(entries));
  ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
  EXPECT_EQ(Opened.Directory.Entries, 70000u);
  EntryRecord record;
  for (int k = 0; k < 70000; ++k) {
    ASSERT_EQ(ReadNextEntry(Opened, record), 0) << k;
  }
  EXPECT_EQ(record.Name.View(), "f69999");
  EXPECT_EQ(ReadNextEntry(Opened, record), 1);
}

}  // namespace
