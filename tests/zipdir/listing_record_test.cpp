// Listing rows and the DOS stamp.
#include "zipdir/listing_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zipdir::PackDosStamp;

TEST(PackDosStampTest, DateInTheHighHalfTimeInTheLow) {
  struct Case {
    uint32_t Date;
    uint32_t Time;
    uint32_t Stamp;
  };
  // The first stamp decoded: 0x1A6E is year 13 after 1980, month 3, day 14, and 0x8DAF is hour 17,
  // minute 45 and 15 units of two seconds. The impossible dates and times further down pass
  // through unchanged, since packing only joins the halves and checks no field.
  const std::vector<Case> cases = {
      {0x1A6E, 0x8DAF, 0x1A6E8DAF},  // 1993-03-14 17:45:30
      {0x0000, 0x0000, 0x00000000},
      {0xFFFF, 0xFFFF, 0xFFFFFFFF},
      {0x0021, 0x0000, 0x00210000},  // 1980-01-01 00:00:00
      {0x0000, 0xBF7E, 0x0000BF7E},  // hour 23, minute 59, seconds field 30: kept
      {0x0020, 0xC000, 0x0020C000},  // day 0 and hour 24: kept
      {0x01A0, 0x0001, 0x01A00001},  // month 13
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackDosStamp(c.Date, c.Time), c.Stamp) << std::hex << c.Date << " " << c.Time;
  }
}

// The numbers have their top bits set, so a copy through a narrower or signed type would show, and
// the two sizes differ, so swapping them would too.
zipdir::EntryRecord EntryNamed(const std::string& name) {
  zipdir::EntryRecord entry;
  entry.Header.UncompressedSize = 0xFFFFFFFF;
  entry.Header.CompressedSize = 0x80000000;
  // The sizes the entry stands for, as ReadNextEntry leaves them without a
  // Zip64 block.
  entry.UncompressedSize = 0xFFFFFFFF;
  entry.CompressedSize = 0x80000000;
  entry.Header.Date = 0x1A6E;
  entry.Header.Time = 0x8DAF;
  entry.Header.Crc32 = 0xCBF43926;
  entry.Header.ExternalAttr = 0x41ED0010;
  entry.Header.Method = 0xFFFF;
  entry.Name.Assign(name);
  return entry;
}

TEST(MakeListingRecordTest, CopiesTheFieldsAndCutsTheName) {
  std::string eighty;
  for (int i = 0; i < 80; ++i) eighty += static_cast<char>('A' + i % 26);
  struct Case {
    std::string Name;
    std::string Expected;
  };
  // A row keeps at most 65 bytes of the name, so the lengths 64, 65 and 66 stand on either side of
  // the cut. The last name holds a NUL and is built with its length, 11: the copy must go by
  // length, not stop at the NUL.
  const std::vector<Case> cases = {
      {eighty, eighty.substr(0, 65)},
      {eighty.substr(0, 65), eighty.substr(0, 65)},
      {eighty.substr(0, 66), eighty.substr(0, 65)},
      {eighty.substr(0, 64), eighty.substr(0, 64)},
      {"", ""},
      {std::string("nul\0in name", 11), std::string("nul\0in name", 11)},
  };
  zipdir::ListingRecord row;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The row is used again for each case, so the shorter names, above all the empty one, must
    // replace this text completely.
    row.Name.Assign("stale text from an earlier row");
    const zipdir::EntryRecord entry = EntryNamed(c.Name);
    zipdir::MakeListingRecord(entry, row);
    EXPECT_EQ(row.Name.View(), c.Expected);
    EXPECT_EQ(row.UncompressedSize, 0xFFFFFFFFu);
    EXPECT_EQ(row.CompressedSize, 0x80000000u);
    EXPECT_EQ(row.Stamp, 0x1A6E8DAFu);
    EXPECT_EQ(row.Crc32, 0xCBF43926u);
    EXPECT_EQ(row.ExternalAttr, 0x41ED0010u);
    EXPECT_EQ(row.Method, 0xFFFF);
  }
}

}  // namespace
