// The directory records of a ZIP archive as the reader holds them, and the
// listing row record. Every number in the archive is little-endian and unsigned;
// records are decoded field by field from the bytes read, in file order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "zipdir/short_string.h"

namespace zipdir {

// The little-endian numbers at offset of bytes.
uint16_t Le16At(const uint8_t* bytes, std::size_t offset);
uint32_t Le32At(const uint8_t* bytes, std::size_t offset);
uint64_t Le64At(const uint8_t* bytes, std::size_t offset);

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

// The Zip64 end record locator stands right before the classic end record when
// a writer needed 64-bit values for the directory.
inline constexpr uint32_t Zip64LocatorSignature = 0x07064B50;  // "PK\6\7"; 20 bytes
inline constexpr std::size_t Zip64LocatorSize = 20;

struct Zip64Locator {
  uint32_t Signature = 0;
  uint32_t Zip64EndDisk = 0;  // the disk on which the Zip64 end record lies
  uint64_t Zip64EndOffset = 0;
  uint32_t TotalDisks = 0;
};

Zip64Locator DecodeZip64Locator(const uint8_t (&bytes)[Zip64LocatorSize]);

inline constexpr uint32_t Zip64EndSignature = 0x06064B50;  // "PK\6\6"; 56 bytes + extensible data
inline constexpr std::size_t Zip64EndRecordSize = 56;

struct Zip64EndRecord {
  uint32_t Signature = 0;
  uint64_t RecordSize = 0;  // the bytes after this field: 44 + extensible data
  uint16_t VersionMadeBy = 0;
  uint16_t VersionNeeded = 0;
  uint32_t DiskNumber = 0;
  uint32_t StartDisk = 0;
  uint64_t DiskEntries = 0;
  uint64_t TotalEntries = 0;
  uint64_t CentralSize = 0;
  uint64_t CentralOffset = 0;
};

Zip64EndRecord DecodeZip64EndRecord(const uint8_t (&bytes)[Zip64EndRecordSize]);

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

// Into header in place (the walk's way: a copy of a temporary would read back
// in wide words the fields just stored one by one), or as a value.
void DecodeCentralHeader(const uint8_t (&bytes)[CentralHeaderSize], CentralHeader& header);
CentralHeader DecodeCentralHeader(const uint8_t (&bytes)[CentralHeaderSize]);

// Summary of the first block of an entry's extra field.
struct ExtraSummary {
  ShortString<11> IdName;
  uint16_t HeaderId = 0;
  uint16_t DataSize = 0;
  int64_t DataPos = 0;  // where the block's data begins; written only when DataSize > 0
};

inline constexpr std::size_t EntryTextLimit = 255;  // name and comment bytes kept

// The smaller of two 16-bit lengths: a stored length cut to what is kept, for
// the walk's names and comments and for the archive comment alike.
uint16_t MinWord(uint16_t first, uint16_t second);

// Extra block ids the reader interprets.
inline constexpr uint16_t Zip64ExtraId = 0x0001;           // 64-bit sizes, offset and disk
inline constexpr uint16_t UnicodePathExtraId = 0x7075;     // Info-ZIP: the name in UTF-8
inline constexpr uint16_t UnicodeCommentExtraId = 0x6375;  // Info-ZIP: the comment in UTF-8

// General-purpose bit 11: the name and the comment are UTF-8.
inline constexpr uint16_t Utf8Flag = 0x0800;

// Saturated central header fields: the real value is in the Zip64 extra block.
inline constexpr uint32_t Saturated32 = 0xFFFFFFFF;
inline constexpr uint16_t Saturated16 = 0xFFFF;

struct EntryRecord {
  CentralHeader Header;
  // The stored name, or the UTF-8 name of a Unicode Path block whose CRC-32
  // matches the stored name's; at most 255 bytes, a UTF-8 name cut on a
  // character boundary.
  ShortString<255> Name;
  ExtraSummary Extra;                          // written only when ExtraLength > 0
  std::array<uint8_t, EntryTextLimit> Comment{};  // written only when CommentLength > 0
  // The values the header stands for: its own, or the Zip64 extra block's
  // where the header's field is saturated; the offset moved by the data before
  // the archive.
  uint64_t CompressedSize = 0;
  uint64_t UncompressedSize = 0;
  uint64_t LocalHeaderOffset = 0;
  uint32_t DiskStart = 0;
  // How many bytes of Comment are the comment shown: min(CommentLength, 255),
  // or the length of the UTF-8 comment of a Unicode Comment block.
  uint8_t CommentKept = 0;
  bool NameIsUtf8 = false;     // else code page 437
  bool CommentIsUtf8 = false;  // else code page 437
};

struct ListingRecord {
  ShortString<65> Name;
  uint64_t UncompressedSize = 0;
  uint64_t CompressedSize = 0;
  uint32_t Stamp = 0;  // DOS date in the high 16 bits, DOS time in the low 16 bits
  uint32_t Crc32 = 0;
  uint32_t ExternalAttr = 0;
  uint16_t Method = 0;
  bool NameIsUtf8 = false;  // else code page 437
};

}  // namespace zipdir
