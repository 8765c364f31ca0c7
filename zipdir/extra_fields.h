// What the blocks of an entry's extra field and its external attributes say
// beyond the directory's fixed fields: the times of the extended timestamp and
// NTFS blocks, the Unix owner of the 0x7875 block, the WinZip AES block, and
// the Unix mode of a Unix or macOS writer. Plain functions over the bytes of
// the extra field as stored.
#pragma once

#include <cstdint>
#include <string_view>

namespace zipdir {

// A moment as the blocks give it: Unix seconds and, from the NTFS block, the
// 100 ns ticks within that second.
struct ExtraTime {
  bool Present = false;
  int64_t UnixSeconds = 0;
  uint32_t Ticks = 0;
};

enum class TimeSource : uint8_t { None, ExtendedTimestamp, Ntfs };

struct EntryExtras {
  ExtraTime Modified;
  ExtraTime Accessed;
  ExtraTime Created;
  TimeSource ModifiedSource = TimeSource::None;
  bool HasOwner = false;
  uint64_t Uid = 0;
  uint64_t Gid = 0;
  bool HasAes = false;
  uint8_t AesStrength = 0;  // 1 AES-128, 2 AES-192, 3 AES-256
  uint16_t AesMethod = 0;   // the method of the data inside the encryption
};

// Reads the extended timestamp, NTFS, Unix owner and AES blocks of an extra
// field (a CentralEntry's ExtraField, walked by ForEachExtraBlock); the first
// block of each id counts. Where both time blocks give a
// time, the NTFS block's, of the finer grain, is taken.
EntryExtras ReadEntryExtras(std::string_view field);

// The extended timestamp block: a flags byte (bit 0 modification, bit 1
// access, bit 2 creation time), then a signed 32-bit time for each flag set,
// as far as the data holds them (the central directory's copy usually holds
// the modification time only).
void ReadExtendedTimestamp(std::string_view data, EntryExtras& extras);

// The NTFS block: 4 reserved bytes, then attributes by tag; tag 1 holds the
// modification, access and creation times as 64-bit counts of 100 ns since
// 1601-01-01 UTC. A count of 0 is a time not set and leaves the time as it
// was. Returns whether the block gave the modification time.
bool ReadNtfsTimes(std::string_view data, EntryExtras& extras);

}  // namespace zipdir
