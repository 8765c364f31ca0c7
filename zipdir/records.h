// The records of a ZIP archive as the reader holds them, and their decoders:
// the end records, the central and local headers with their variable fields,
// the data descriptor, and the records the screens show (EntryRecord,
// ListingRecord). Every record is decoded field by field from the bytes read,
// in file order, here and nowhere else; the format's constants are in
// zipdir/format.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zipdir/byte_order.h"
#include "zipdir/extra_blocks.h"
#include "zipdir/format.h"
#include "zipdir/short_string.h"

namespace zipdir {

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
// The record's bytes in file order: the 22-byte read of an end record
// replaces only the bytes that arrive.
void EncodeEndRecord(const EndRecord& record, uint8_t (&bytes)[EndRecordSize]);

// The Zip64 end record locator stands right before the classic end record when
// a writer needed 64-bit values for the directory.
struct Zip64Locator {
  uint32_t Signature = 0;
  uint32_t Zip64EndDisk = 0;  // the disk on which the Zip64 end record lies
  uint64_t Zip64EndOffset = 0;
  uint32_t TotalDisks = 0;
};

Zip64Locator DecodeZip64Locator(const uint8_t (&bytes)[Zip64LocatorSize]);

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
// what was just stored, in words of other widths), or as a value.
void DecodeCentralHeader(const uint8_t (&bytes)[CentralHeaderSize], CentralHeader& header);
CentralHeader DecodeCentralHeader(const uint8_t (&bytes)[CentralHeaderSize]);

struct LocalHeader {
  uint32_t Signature = 0;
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
};

void DecodeLocalHeader(const uint8_t (&bytes)[LocalHeaderSize], LocalHeader& header);

// One central directory header decoded with its variable fields: the fixed
// fields as stored, where it stands, its name, extra field and comment as far
// as the file holds them, and what the extra field says of it. The walk and
// the checks both decode a header into this; its views point into the bytes
// it was decoded from.
struct CentralEntry {
  CentralHeader Header;
  int64_t Position = 0;  // where the header stands
  int64_t End = 0;       // where the next header would stand: past the name, extra field and comment
  std::string_view StoredName;
  std::string_view ExtraField;
  std::string_view StoredComment;
  ExtraFacts Extra;
  // The values the header stands for: its own, or the Zip64 extra block's
  // where the header's field is saturated; the offset moved by the data
  // before the archive.
  uint64_t CompressedSize = 0;
  uint64_t UncompressedSize = 0;
  uint64_t LocalHeaderOffset = 0;
  uint32_t DiskStart = 0;
  // The UTF-8 texts of the first Unicode Path and Unicode Comment blocks,
  // where such a block stands for the whole stored text (version 1, its
  // CRC-32 that of the stored text).
  std::optional<std::string_view> UnicodeName;
  std::optional<std::string_view> UnicodeComment;

  // The name as readers that take the Unicode Path block see it.
  std::string_view ShownName() const { return UnicodeName ? *UnicodeName : StoredName; }
};

// Given entry's Header, Position and the three views of its stored bytes,
// sets End and everything the extra field says. Every field is set, so that a
// walk may decode each header into the same entry.
void DecodeCentralEntry(CentralEntry& entry, int64_t bytesBefore);

// A local header decoded with its name and extra field.
struct LocalEntry {
  LocalHeader Header;
  std::string_view Name;
  std::string_view ExtraField;
  ExtraFacts Extra;
  // The header's sizes, or the Zip64 block's where the header's field is
  // saturated.
  uint64_t CompressedSize = 0;
  uint64_t UncompressedSize = 0;
  // A local Zip64 block holds both sizes, whichever of them the header
  // saturates; when it is long enough for them, they are these.
  std::optional<Zip64Sizes> Zip64BlockSizes;
};

// Given entry's Header and its two views, sets the rest.
void DecodeLocalEntry(LocalEntry& entry);

// The data descriptor after an entry's data (flag bit 3): an optional
// signature, the CRC-32, then both sizes in 4 bytes each, or in 8 for a Zip64
// entry.
inline constexpr std::size_t LongestDescriptorSize = 4 + 4 + 2 * 8;

struct DataDescriptor {
  bool Signed = false;     // it begins with DescriptorSignature
  std::size_t Length = 0;  // of the layout read: 12, 16, 20 or 24 bytes
  bool Complete = false;   // the bytes hold all Length of them; the fields below are read only then
  uint32_t Crc32 = 0;
  uint64_t CompressedSize = 0;
  uint64_t UncompressedSize = 0;
};

// The descriptor at the start of bytes, its sizes sizeWidth (4 or 8) bytes
// wide; a signature is taken when the first 4 bytes are one.
DataDescriptor DecodeDataDescriptor(std::string_view bytes, std::size_t sizeWidth);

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

// An entry as the screens show it, condensed from its CentralEntry by the
// walk: the header, the values it stands for, and the name and comment cut
// to the 255 bytes a screen keeps, each marked UTF-8 or code page 437.
struct EntryRecord {
  CentralHeader Header;
  // The stored name, or the UTF-8 name of a Unicode Path block whose CRC-32
  // matches the stored name's; at most 255 bytes, a UTF-8 name cut on a
  // character boundary.
  ShortString<255> Name;
  ExtraSummary Extra;                          // written only when ExtraLength > 0
  std::array<uint8_t, EntryTextLimit> Comment{};  // written only when CommentLength > 0
  // The CentralEntry's values.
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
