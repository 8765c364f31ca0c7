// The directory records of a ZIP archive as the reader holds them, and the
// listing row record. Every number in the archive is little-endian and unsigned;
// records are decoded field by field from the bytes read, in file order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "zipdir/short_string.h"

namespace zipdir {

inline constexpr uint32_t EndSignature = 0x06054B50;  // "PK\5\6"; 22 bytes + comment
inline constexpr std::size_t EndRecordSize = 22;

struct EndRecord {
  uint32_t Signature = 0;
  uint16_t DiskNumber = 0;
  uint16_t StartDisk = 0;
  uint16_t DiskEntries = 0;
  uint16_t TotalEntries = 0;
  uint32_t CentralSize = 0;
  uint32_t CentralOffset = 0;
  uint16_t CommentLength = 0;
};

EndRecord DecodeEndRecord(const uint8_t (&bytes)[EndRecordSize]);

inline constexpr uint32_t CentralSignature = 0x02014B50;  // "PK\1\2"; 46 bytes + name + extra + comment
inline constexpr std::size_t CentralHeaderSize = 46;

struct CentralHeader {
  uint32_t Signature = 0;
  uint16_t VersionMadeBy = 0;
  uint16_t VersionNeeded = 0;
  uint16_t Flags = 0;
  uint16_t Method = 0;
  uint16_t Time = 0;
  uint16_t Date = 0;
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t NameLength = 0;
  uint16_t ExtraLength = 0;
  uint16_t CommentLength = 0;
  uint16_t DiskStart = 0;
  uint16_t InternalAttr = 0;
  uint32_t ExternalAttr = 0;
  uint32_t LocalHeaderOffset = 0;
};

CentralHeader DecodeCentralHeader(const uint8_t (&bytes)[CentralHeaderSize]);

// Summary of the first block of an entry's extra field.
struct ExtraSummary {
  ShortString<11> IdName;
  uint16_t HeaderId = 0;
  uint16_t DataSize = 0;
  int64_t DataPos = 0;  // where the block's data begins; written only when DataSize > 0
};

inline constexpr std::size_t EntryTextLimit = 255;  // name and comment bytes kept

struct EntryRecord {
  CentralHeader Header;
  ShortString<255> Name;
  ExtraSummary Extra;                          // written only when ExtraLength > 0
  std::array<uint8_t, EntryTextLimit> Comment{};  // written only when CommentLength > 0
};

struct ListingRecord {
  ShortString<65> Name;
  uint32_t UncompressedSize = 0;
  uint32_t CompressedSize = 0;
  uint32_t Stamp = 0;  // DOS date in the high 16 bits, DOS time in the low 16 bits
  uint32_t Crc32 = 0;
  uint32_t ExternalAttr = 0;
  uint16_t Method = 0;
};

}  // namespace zipdir
