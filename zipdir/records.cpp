// Little-endian decoding of the fixed directory records, one field a line in
// file order.
#include "zipdir/records.h"

namespace zipdir {

// Assembled byte by byte, so the result depends on neither the host's byte order nor the alignment
// of offset. Nothing checks bounds: the caller must have offset + 1 inside bytes.
uint16_t Le16At(const uint8_t* bytes, std::size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Each byte is widened to unsigned before its shift, as a top byte of 0x80 or more shifted by 24
// would not fit a signed int. The bytes 50 4B 05 06 give 0x06054B50.
uint32_t Le32At(const uint8_t* bytes, std::size_t offset) {
  return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<uint32_t>(bytes[offset + 2]) << 16) |
         (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
uint64_t Le64At(const uint8_t* bytes, std::size_t offset) {
  return static_cast<uint64_t>(Le32At(bytes, offset)) |
         (static_cast<uint64_t>(Le32At(bytes, offset + 4)) << 32);
}

// The signature is stored, not compared. The array reference fixes the length at compile time, and
// the last field ends at 20 + 2 = 22.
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

Zip64Locator DecodeZip64Locator(const uint8_t (&bytes)[Zip64LocatorSize]) {
  Zip64Locator locator;
  locator.Signature = Le32At(bytes, 0);
  locator.Zip64EndDisk = Le32At(bytes, 4);
  locator.Zip64EndOffset = Le64At(bytes, 8);
  locator.TotalDisks = Le32At(bytes, 16);
  return locator;
}

// Disk numbers take four bytes here and counts eight, so the offsets differ from the classic
// record's.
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

// Assigns every field, so a header reused for the next entry keeps nothing of the last one.
// Saturated values are stored as they stand.
void DecodeCentralHeader(const uint8_t (&bytes)[CentralHeaderSize], CentralHeader& header) {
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
  // Offset 38 is not a multiple of four; the bytewise read allows that.
  header.ExternalAttr = Le32At(bytes, 38);
  header.LocalHeaderOffset = Le32At(bytes, 42);
}

CentralHeader DecodeCentralHeader(const uint8_t (&bytes)[CentralHeaderSize]) {
  CentralHeader header;
  DecodeCentralHeader(bytes, header);
  return header;
}

// With 300 and 255 it gives 255.
uint16_t MinWord(uint16_t first, uint16_t second) { return first < second ? first : second; }

}  // namespace zipdir
