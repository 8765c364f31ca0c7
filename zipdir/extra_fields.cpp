// The extra blocks that say what the fixed fields of a central header cannot:
// times, owner, AES encryption; and the Unix mode in the external attributes.
#include "zipdir/extra_fields.h"

#include "zipdir/byte_order.h"
#include "zipdir/extra_blocks.h"
#include "zipdir/format.h"

namespace zipdir {

namespace {

constexpr uint64_t TicksPerSecond = 10'000'000;
// Seconds from 1601-01-01, where NTFS counts from, to 1970-01-01.
constexpr int64_t NtfsEpochToUnix = 11'644'473'600;

// A count of 0 is a time the writer did not set (7-Zip stores the
// modification time alone and zeros for the others).
void TakeNtfsTime(uint64_t ticks, ExtraTime& time) {
  if (ticks == 0) return;
  time.Present = true;
  time.UnixSeconds = static_cast<int64_t>(ticks / TicksPerSecond) - NtfsEpochToUnix;
  time.Ticks = static_cast<uint32_t>(ticks % TicksPerSecond);
}

// A little-endian unsigned number of width bytes (at most 8).
uint64_t LeNumber(std::string_view data, std::size_t width) {
  uint64_t value = 0;
  for (std::size_t k = width; k > 0; --k) value = value << 8 | static_cast<uint8_t>(data[k - 1]);
  return value;
}

// Version 1, then the uid's size and little-endian bytes, then the gid's.
void ReadUnixOwner(std::string_view data, EntryExtras& extras) {
  if (data.size() < 2 || static_cast<uint8_t>(data[0]) != 1) return;
  const std::size_t uidSize = static_cast<uint8_t>(data[1]);
  if (uidSize > 8 || data.size() < 3 + uidSize) return;
  const std::size_t gidSize = static_cast<uint8_t>(data[2 + uidSize]);
  if (gidSize > 8 || data.size() < 3 + uidSize + gidSize) return;
  extras.HasOwner = true;
  extras.Uid = LeNumber(data.substr(2), uidSize);
  extras.Gid = LeNumber(data.substr(3 + uidSize), gidSize);
}

// Vendor version (2 bytes), vendor id "AE", the key strength, the method of
// the data inside.
void ReadAes(std::string_view data, EntryExtras& extras) {
  if (data.size() < 7 || data[2] != 'A' || data[3] != 'E') return;
  extras.HasAes = true;
  extras.AesStrength = static_cast<uint8_t>(data[4]);
  extras.AesMethod = Le16At(BytesOf(data), 5);
}

}  // namespace

void ReadExtendedTimestamp(std::string_view data, EntryExtras& extras) {
  if (data.empty()) return;
  const uint8_t flags = static_cast<uint8_t>(data[0]);
  std::size_t at = 1;
  ExtraTime* const times[] = {&extras.Modified, &extras.Accessed, &extras.Created};
  for (int bit = 0; bit < 3; ++bit) {
    if ((flags & (1 << bit)) == 0) continue;
    if (at + 4 > data.size()) return;
    ExtraTime& time = *times[bit];
    time.Present = true;
    time.UnixSeconds = static_cast<int32_t>(Le32At(BytesOf(data), at));
    time.Ticks = 0;
    at += 4;
  }
}

bool ReadNtfsTimes(std::string_view data, EntryExtras& extras) {
  if (data.size() < 4) return false;
  // The attributes are tag, size and data, as the blocks of an extra field.
  bool seen = false, modified = false;
  ForEachExtraBlock(data.substr(4), [&](ExtraBlockView attribute) {
    if (seen || attribute.HeaderId != 1 || attribute.Data.size() < 24) return;
    seen = true;
    const uint64_t ticks = Le64At(BytesOf(attribute.Data), 0);
    modified = ticks != 0;
    TakeNtfsTime(ticks, extras.Modified);
    TakeNtfsTime(Le64At(BytesOf(attribute.Data), 8), extras.Accessed);
    TakeNtfsTime(Le64At(BytesOf(attribute.Data), 16), extras.Created);
  });
  return modified;
}

EntryExtras ReadEntryExtras(std::string_view field) {
  EntryExtras extras;
  std::string_view timestamp, ntfs;
  bool timestampSeen = false, ntfsSeen = false, ownerSeen = false, aesSeen = false;
  ForEachExtraBlock(field, [&](ExtraBlockView block) {
    if (block.HeaderId == ExtendedTimestampExtraId && !timestampSeen) {
      timestampSeen = true;
      timestamp = block.Data;
    } else if (block.HeaderId == NtfsExtraId && !ntfsSeen) {
      ntfsSeen = true;
      ntfs = block.Data;
    } else if (block.HeaderId == UnixOwnerExtraId && !ownerSeen) {
      ownerSeen = true;
      ReadUnixOwner(block.Data, extras);
    } else if (block.HeaderId == AesExtraId && !aesSeen) {
      aesSeen = true;
      ReadAes(block.Data, extras);
    }
  });
  if (timestampSeen) {
    ReadExtendedTimestamp(timestamp, extras);
    if (extras.Modified.Present) extras.ModifiedSource = TimeSource::ExtendedTimestamp;
  }
  if (ntfsSeen && ReadNtfsTimes(ntfs, extras)) extras.ModifiedSource = TimeSource::Ntfs;
  return extras;
}

}  // namespace zipdir
