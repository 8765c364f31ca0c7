// The record decoder: every record of the format, one field a line in file
// order, and what the variable fields of a header say.
#include "zipdir/records.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace zipdir {

// The array reference fixes the input at EndRecordSize bytes at compile time, so no length is
// checked at run time. The signature is stored like any other field and not compared: bytes that
// are no end record decode without complaint.
EndRecord DecodeEndRecord(const uint8_t (&bytes)[EndRecordSize]) {
  EndRecord record;
  record.Signature = Le32At(bytes, 0);
  record.DiskNumber = Le16At(bytes, 4);
  record.StartDisk = Le16At(bytes, 6);
  record.DiskEntries = Le16At(bytes, 8);
  record.TotalEntries = Le16At(bytes, 10);
  record.CentralSize = Le32At(bytes, 12);
  record.CentralOffset = Le32At(bytes, 16);
  record.CommentLength = Le16At(bytes, 20);
  return record;
}

// The inverse of DecodeEndRecord, with the same offsets and widths; a change to one must be made
// in the other, or a record no longer survives the round trip.
void EncodeEndRecord(const EndRecord& record, uint8_t (&bytes)[EndRecordSize]) {
  auto put16 = [&bytes](std::size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
  };
  // Low byte first whatever the host's order: 0x01020304 is stored as 04 03 02 01.
  auto put32 = [&bytes](std::size_t offset, uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put32(0, record.Signature);
  put16(4, record.DiskNumber);
  put16(6, record.StartDisk);
  put16(8, record.DiskEntries);
  put16(10, record.TotalEntries);
  put32(12, record.CentralSize);
  put32(16, record.CentralOffset);
  put16(20, record.CommentLength);
}

Zip64Locator DecodeZip64Locator(const uint8_t (&bytes)[Zip64LocatorSize]) {
  Zip64Locator locator;
  locator.Signature = Le32At(bytes, 0);
  locator.Zip64EndDisk = Le32At(bytes, 4);
  locator.Zip64EndOffset = Le64At(bytes, 8);
  locator.TotalDisks = Le32At(bytes, 16);
  return locator;
}

// Reads the fixed part alone, which ends at 48 + 8 = 56. RecordSize counts from offset 12, hence
// its least value of 56 - 12 = 44; extensible data after that is not looked at.
Zip64EndRecord DecodeZip64EndRecord(const uint8_t (&bytes)[Zip64EndRecordSize]) {
  Zip64EndRecord record;
  record.Signature = Le32At(bytes, 0);
  record.RecordSize = Le64At(bytes, 4);
  record.VersionMadeBy = Le16At(bytes, 12);
  record.VersionNeeded = Le16At(bytes, 14);
  record.DiskNumber = Le32At(bytes, 16);
  record.StartDisk = Le32At(bytes, 20);
  record.DiskEntries = Le64At(bytes, 24);
  record.TotalEntries = Le64At(bytes, 32);
  record.CentralSize = Le64At(bytes, 40);
  record.CentralOffset = Le64At(bytes, 48);
  return record;
}

// The header's fields lie in the record in the order and widths of the
// struct's members up to the internal attributes, and the last two follow
// after the struct's 2 bytes of padding. On a little-endian host the record's
// bytes are then the struct's: two copies in place of seventeen fields, the
// walk's cost per entry.
constexpr std::size_t ExternalAttrOffset = 38;  // in the record
// In the struct InternalAttr lies at 36, ExternalAttr at 40 (38 in the record) and the whole takes
// 48 bytes against 46. Swapping two members of equal width before InternalAttr would still
// compile, so their order has to be kept by hand.
static_assert(offsetof(CentralHeader, InternalAttr) + 2 == ExternalAttrOffset &&
              offsetof(CentralHeader, ExternalAttr) == ExternalAttrOffset + 2 &&
              offsetof(CentralHeader, LocalHeaderOffset) == offsetof(CentralHeader, ExternalAttr) + 4 &&
              sizeof(CentralHeader) == CentralHeaderSize + 2);

void DecodeCentralHeader(const uint8_t (&bytes)[CentralHeaderSize], CentralHeader& header) {
  if constexpr (std::endian::native == std::endian::little) {
    // The member initialisers make the struct's default constructor non-trivial, but it stays
    // trivially copyable, so a raw copy into it is allowed; the cast to void* marks the overwrite
    // as intended.
    std::memcpy(static_cast<void*>(&header), bytes, ExternalAttrOffset);
    // The remaining 46 - 38 = 8 bytes fill two members in one copy, ExternalAttr and the
    // LocalHeaderOffset right behind it.
    std::memcpy(&header.ExternalAttr, bytes + ExternalAttrOffset, CentralHeaderSize - ExternalAttrOffset);
  } else {
    header.Signature = Le32At(bytes, 0);
    header.VersionMadeBy = Le16At(bytes, 4);
    header.VersionNeeded = Le16At(bytes, 6);
    header.Flags = Le16At(bytes, 8);
    header.Method = Le16At(bytes, 10);
    header.Time = Le16At(bytes, 12);
    header.Date = Le16At(bytes, 14);
    header.Crc32 = Le32At(bytes, 16);
    header.CompressedSize = Le32At(bytes, 20);
    header.UncompressedSize = Le32At(bytes, 24);
    header.NameLength = Le16At(bytes, 28);
    header.ExtraLength = Le16At(bytes, 30);
    header.CommentLength = Le16At(bytes, 32);
    header.DiskStart = Le16At(bytes, 34);
    header.InternalAttr = Le16At(bytes, 36);
    header.ExternalAttr = Le32At(bytes, 38);
    header.LocalHeaderOffset = Le32At(bytes, 42);
  }
}

CentralHeader DecodeCentralHeader(const uint8_t (&bytes)[CentralHeaderSize]) {
  CentralHeader header;
  DecodeCentralHeader(bytes, header);
  return header;
}

// A copy of the leading bytes would not fit here: five 16-bit fields follow the signature, so
// Crc32 is at 14 in the record but aligned to 16 in the struct.
void DecodeLocalHeader(const uint8_t (&bytes)[LocalHeaderSize], LocalHeader& header) {
  header.Signature = Le32At(bytes, 0);
  header.VersionNeeded = Le16At(bytes, 4);
  header.Flags = Le16At(bytes, 6);
  header.Method = Le16At(bytes, 8);
  header.Time = Le16At(bytes, 10);
  header.Date = Le16At(bytes, 12);
  header.Crc32 = Le32At(bytes, 14);
  header.CompressedSize = Le32At(bytes, 18);
  header.UncompressedSize = Le32At(bytes, 22);
  header.NameLength = Le16At(bytes, 26);
  header.ExtraLength = Le16At(bytes, 28);
}

void DecodeCentralEntry(CentralEntry& entry, int64_t bytesBefore) {
  const CentralHeader& header = entry.Header;
  // Taken from the header's lengths, not from the views, which are shorter where the file ends
  // early. A header at 1000 with a 10-byte name, 28 extra bytes and no comment ends at 1000 + 46 +
  // 10 + 28 = 1084.
  entry.End = entry.Position + static_cast<int64_t>(CentralHeaderSize + std::size_t{header.NameLength} +
                                                    header.ExtraLength + header.CommentLength);
  // Most entries of a large directory have no extra field: nothing to walk.
  if (!entry.ExtraField.empty()) {
    entry.Extra = ReadExtraFacts(entry.ExtraField);
  } else if (entry.Extra.Zip64Blocks != 0 || entry.Extra.HasUnicodePath || entry.Extra.HasUnicodeComment) {
    // The entry may still hold the facts of the header decoded before it, whose Zip64 values or
    // Unicode texts would pass to this one; with none of the three set, the reset is saved.
    entry.Extra = ExtraFacts{};
  }
  // The order is that of a Zip64 extra block, which stores only the saturated values, so where one
  // lies depends on which of those before it are present.
  const Zip64Values values = TakeZip64Values(
      entry.Extra.Zip64Data, {header.UncompressedSize, header.CompressedSize, header.LocalHeaderOffset, header.DiskStart});
  entry.CompressedSize = values.CompressedSize;
  entry.UncompressedSize = values.UncompressedSize;
  // With 512 bytes before the archive, a stored offset of 0 becomes 512.
  entry.LocalHeaderOffset = values.LocalHeaderOffset + static_cast<uint64_t>(bytesBefore);
  entry.DiskStart = values.DiskStart;
  // NameLength goes along because StoredName may hold fewer bytes than the header states. Without
  // a block, nullopt clears the previous entry's view.
  entry.UnicodeName = entry.Extra.HasUnicodePath
                          ? UnicodeText(entry.Extra.UnicodePathData, entry.StoredName, header.NameLength)
                          : std::nullopt;
  entry.UnicodeComment = entry.Extra.HasUnicodeComment
                             ? UnicodeText(entry.Extra.UnicodeCommentData, entry.StoredComment, header.CommentLength)
                             : std::nullopt;
}

void DecodeLocalEntry(LocalEntry& entry) {
  entry.Extra = ReadExtraFacts(entry.ExtraField);
  entry.CompressedSize = entry.Header.CompressedSize;
  entry.UncompressedSize = entry.Header.UncompressedSize;
  entry.Zip64BlockSizes = TakeLocalZip64Sizes(entry.Extra.Zip64Data);
  if (entry.Zip64BlockSizes) {
    // Each size is replaced on its own: if only UncompressedSize is saturated, a CompressedSize of
    // 500 stays 500 whatever the block says, and Zip64BlockSizes still keeps both of the block's
    // values.
    if (entry.Header.UncompressedSize == Saturated32) entry.UncompressedSize = entry.Zip64BlockSizes->UncompressedSize;
    if (entry.Header.CompressedSize == Saturated32) entry.CompressedSize = entry.Zip64BlockSizes->CompressedSize;
  }
}

DataDescriptor DecodeDataDescriptor(std::string_view bytes, std::size_t sizeWidth) {
  DataDescriptor descriptor;
  // The size test comes first, so that fewer than 4 bytes are never read as a signature.
  descriptor.Signed = bytes.size() >= 4 && Le32At(BytesOf(bytes), 0) == DescriptorSignature;
  const std::size_t base = descriptor.Signed ? 4 : 0;
  // Signed with 8-byte sizes gives 4 + 4 + 16 = 24, unsigned with 4-byte sizes 4 + 8 = 12. It is
  // set before the completeness test, so a caller with too few bytes still learns how many the
  // layout takes.
  descriptor.Length = base + 4 + 2 * sizeWidth;
  descriptor.Complete = bytes.size() >= descriptor.Length;
  // The CRC-32 and sizes stay 0 here, which means not read rather than zero.
  if (!descriptor.Complete) return descriptor;
  const uint8_t* at = BytesOf(bytes) + base;
  descriptor.Crc32 = Le32At(at, 0);
  // Offsets count from past any signature: the compressed size follows the CRC-32 at 4, the
  // uncompressed size comes at 4 + sizeWidth, which is 12 or 8.
  descriptor.CompressedSize = sizeWidth == 8 ? Le64At(at, 4) : Le32At(at, 4);
  descriptor.UncompressedSize = sizeWidth == 8 ? Le64At(at, 12) : Le32At(at, 8);
  return descriptor;
}

// A stored length of 300 against a limit of 255 gives 255; a length of 40 stays 40.
uint16_t MinWord(uint16_t first, uint16_t second) { return first < second ? first : second; }

}  // namespace zipdir
