// The extra blocks beyond the fixed fields: times, owner, AES, over byte-exact
// extra fields.
#include "zipdir/extra_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zipdir/central_directory.h"

namespace {

using namespace zipdir;

// Writes the low width bytes of value, least significant first: Le(10, 2) gives 0A 00. Past the
// eighth byte it writes zeros, because shifting a 64-bit value by 64 or more is undefined; the
// 9-byte uid case needs that.
std::string Le(uint64_t value, int width) {
  std::string bytes;
  for (int k = 0; k < width; ++k) bytes += static_cast<char>(k < 8 ? (value >> (8 * k)) & 0xFF : 0);
  return bytes;
}

// The size field is computed from data, so it matches the bytes there as long as data stays below
// 65536 bytes. A test that needs a wrong size has to write the header by hand.
std::string Block(uint16_t id, const std::string& data) { return Le(id, 2) + Le(data.size(), 2) + data; }

// The data is 32 bytes: 4 reserved, the tag number 1, the tag size 24, then three 8-byte times in
// the order of the parameters. A time of 0 stands for one that is not set.
std::string NtfsBlock(uint64_t modified, uint64_t accessed, uint64_t created) {
  return Block(NtfsExtraId, Le(0, 4) + Le(1, 2) + Le(24, 2) + Le(modified, 8) + Le(accessed, 8) + Le(created, 8));
}

// 2024-05-06 07:08:10 UTC.
constexpr int64_t Moment = 1714979290;
// NTFS counts 100-nanosecond ticks from 1601, which is 11644473600 seconds before 1970, with
// 10000000 ticks to the second. The 1234567 ticks on top are a part of a second that must come
// back apart from the whole seconds.
constexpr uint64_t MomentTicks = (Moment + 11644473600) * 10000000ull + 1234567;

TEST(ExtraFields, ExtendedTimestamp) {
  struct Case {
    const char* Label;
    std::string Data;
    bool Modified, Accessed, Created;
  };
  // Bit 0 of the flags announces the modification time, bit 1 the access time, bit 2 the creation
  // time, and the times that are there follow in that order without gaps. So the access time is
  // the second value under flags 7 but the first under flags 2. A time counts as present only if
  // its bit is set and its four bytes are there. The case with NUL bytes passes its length, since
  // a plain literal would end at the first NUL.
  const Case cases[] = {
      {"modification time alone", "\x01" + Le(Moment, 4), true, false, false},
      {"flags of three, the central copy's one time", "\x07" + Le(Moment, 4), true, false, false},
      {"all three", "\x07" + Le(Moment, 4) + Le(Moment + 1, 4) + Le(Moment + 2, 4), true, true, true},
      {"access time alone", "\x02" + Le(Moment + 1, 4), false, true, false},
      {"flags without their time", std::string("\x01\x00\x00", 3), false, false, false},
      {"no data", "", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    const EntryExtras extras = ReadEntryExtras(Block(ExtendedTimestampExtraId, c.Data));
    EXPECT_EQ(extras.Modified.Present, c.Modified);
    EXPECT_EQ(extras.Accessed.Present, c.Accessed);
    EXPECT_EQ(extras.Created.Present, c.Created);
    if (c.Modified) {
      EXPECT_EQ(extras.Modified.UnixSeconds, Moment);
    }
    if (c.Accessed) {
      EXPECT_EQ(extras.Accessed.UnixSeconds, Moment + 1);
    }
    // The source speaks for the modification time alone: a block with just an access time leaves
    // it at None.
    EXPECT_EQ(extras.ModifiedSource, c.Modified ? TimeSource::ExtendedTimestamp : TimeSource::None);
  }
  // A time before 1970 is negative: the field is signed.
  EXPECT_EQ(ReadEntryExtras(Block(ExtendedTimestampExtraId, "\x01" + Le(0xFFFFFFFF, 4))).Modified.UnixSeconds, -1);
}

TEST(ExtraFields, NtfsTimesAndTheirPrecedence) {
  // The creation time is 10000000 ticks, one second, after the modification time, so mixing up the
  // two fields would show.
  EntryExtras extras = ReadEntryExtras(NtfsBlock(MomentTicks, 0, MomentTicks + 10000000));
  EXPECT_TRUE(extras.Modified.Present);
  EXPECT_EQ(extras.Modified.UnixSeconds, Moment);
  EXPECT_EQ(extras.Modified.Ticks, 1234567u);
  EXPECT_FALSE(extras.Accessed.Present);  // 0: not set
  EXPECT_EQ(extras.Created.UnixSeconds, Moment + 1);
  EXPECT_EQ(extras.ModifiedSource, TimeSource::Ntfs);

  // Both blocks: the NTFS times where it sets them, in either order.
  const std::string timestamp = Block(ExtendedTimestampExtraId, "\x03" + Le(Moment - 50, 4) + Le(Moment - 60, 4));
  // With only the modification time set here, precedence is seen to go time by time: the
  // modification time comes from this block, while the access time, Moment - 60, stays from the
  // timestamp block. The 50 seconds between the two modification times tell which block won.
  const std::string ntfs = NtfsBlock(MomentTicks, 0, 0);
  for (const std::string& field : {timestamp + ntfs, ntfs + timestamp}) {
    extras = ReadEntryExtras(field);
    EXPECT_EQ(extras.Modified.UnixSeconds, Moment);
    EXPECT_EQ(extras.ModifiedSource, TimeSource::Ntfs);
    EXPECT_EQ(extras.Accessed.UnixSeconds, Moment - 60);
  }
  // An NTFS block without its modification time leaves the other block's.
  extras = ReadEntryExtras(timestamp + NtfsBlock(0, 0, 0));
  EXPECT_EQ(extras.Modified.UnixSeconds, Moment - 50);
  EXPECT_EQ(extras.ModifiedSource, TimeSource::ExtendedTimestamp);
  // A tag other than 1, or one too short, gives nothing.
  const std::string otherTag = Le(0, 4) + Le(2, 2) + Le(24, 2) + std::string(24, 'x');
  // This tag's size agrees with its 16 bytes, so it is refused for lacking room for three times,
  // not for being cut off. The x bytes in both tags are nonzero, so a time wrongly read from them
  // would count as set.
  const std::string shortTag = Le(0, 4) + Le(1, 2) + Le(16, 2) + std::string(16, 'x');
  EXPECT_FALSE(ReadEntryExtras(Block(NtfsExtraId, otherTag)).Modified.Present);
  EXPECT_FALSE(ReadEntryExtras(Block(NtfsExtraId, shortTag)).Modified.Present);
}

TEST(ExtraFields, UnixOwnerAndAes) {
  struct Case {
    const char* Label;
    std::string Field;
    bool HasOwner;
    uint64_t Uid, Gid;
  };
  // The data is a version byte, then a length byte and that many id bytes for the uid, and the
  // same for the gid. Ids may have different widths, but nine bytes are more than the 64-bit
  // result takes.
  const Case owners[] = {
      {"4-byte ids", Block(UnixOwnerExtraId, "\x01\x04" + Le(1000, 4) + "\x04" + Le(100, 4)), true, 1000, 100},
      {"8-byte uid, 2-byte gid", Block(UnixOwnerExtraId, "\x01\x08" + Le(1ull << 40, 8) + "\x02" + Le(7, 2)), true,
       1ull << 40, 7},
      {"version 2", Block(UnixOwnerExtraId, "\x02\x04" + Le(1, 4) + "\x04" + Le(1, 4)), false, 0, 0},
      {"gid cut", Block(UnixOwnerExtraId, "\x01\x04" + Le(1, 4) + "\x04" + Le(1, 2)), false, 0, 0},
      {"a 9-byte uid", Block(UnixOwnerExtraId, "\x01\x09" + Le(1, 9) + "\x01" + Le(1, 1)), false, 0, 0},
  };
  for (const Case& c : owners) {
    SCOPED_TRACE(c.Label);
    const EntryExtras extras = ReadEntryExtras(c.Field);
    EXPECT_EQ(extras.HasOwner, c.HasOwner);
    // A refused block leaves both ids at 0. In the case of the cut gid the uid 1 is complete, and
    // still it must not be reported.
    EXPECT_EQ(extras.Uid, c.Uid);
    EXPECT_EQ(extras.Gid, c.Gid);
  }
  // The AES data is 7 bytes: a 2-byte version, the letters AE, one strength byte and the 2-byte
  // method. The block before it shows that the search goes on past other ids.
  EntryExtras extras = ReadEntryExtras(Block(0x0001, Le(5, 8)) + Block(AesExtraId, Le(2, 2) + "AE\x03" + Le(8, 2)));
  EXPECT_TRUE(extras.HasAes);
  EXPECT_EQ(extras.AesStrength, 3);
  EXPECT_EQ(extras.AesMethod, 8);
  EXPECT_FALSE(ReadEntryExtras(Block(AesExtraId, Le(2, 2) + "XY\x03" + Le(8, 2))).HasAes);
  EXPECT_FALSE(ReadEntryExtras(Block(AesExtraId, Le(2, 2) + "AE\x03")).HasAes);
}

TEST(ExtraFields, DeclaredSizesOfTheBlocks) {
  // The last block declares more than the field holds: it gets the rest, and
  // its declared size stays.
  const std::string field = Block(0x5455, "abc") + Le(0x7875, 2) + Le(10, 2) + "xy";
  std::vector<ExtraBlockView> blocks;
  ForEachExtraBlock(field, [&](ExtraBlockView block) { blocks.push_back(block); });
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].HeaderId, 0x5455);
  EXPECT_EQ(blocks[0].DeclaredSize, 3);
  EXPECT_EQ(blocks[0].Data, "abc");
  EXPECT_EQ(blocks[1].HeaderId, 0x7875);
  EXPECT_EQ(blocks[1].DeclaredSize, 10);
  EXPECT_EQ(blocks[1].Data, "xy");
}

TEST(ExtraFields, UnixModeHosts) {
  EXPECT_TRUE(HostKeepsUnixMode(3));
  EXPECT_TRUE(HostKeepsUnixMode(19));
  EXPECT_FALSE(HostKeepsUnixMode(0));
  EXPECT_FALSE(HostKeepsUnixMode(10));
  // The mode is the high 16 bits, and the 0x20 in the low half must not leak into it. The constant
  // is unsigned because 0120777 shifted by 16 does not fit a signed 32-bit int.
  EXPECT_EQ(UnixModeOf(0120777u << 16 | 0x20), 0120777);
}

}  // namespace
