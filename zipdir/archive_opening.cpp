// Opening an archive: the reading and validation of the end record the scan
// found, the Zip64 end record, and the data before the archive.
#include "zipdir/archive_opening.h"

#include <cstddef>

#include "zipdir/io_stop.h"

namespace zipdir {

FileHandle ArchiveFile;
EndRecord EndRec;
int64_t CentralStart = 0;
int64_t NextEntryPos = 0;
DirectoryLocation Location;

namespace {

// The routines named in their I/O stops.
constexpr const char* ReadEndRecordRoutine = "ReadEndRecord";
constexpr const char* ReadZip64EndRecordRoutine = "ReadZip64EndRecord";
constexpr const char* FindArchiveStartRoutine = "FindArchiveStart";

void EncodeEndRecord(const EndRecord& record, uint8_t (&bytes)[EndRecordSize]) {
  auto put16 = [&bytes](std::size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
  };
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

// A 64-bit offset as a file position: one beyond FarPosition stands there.
int64_t OffsetPosition(uint64_t offset) {
  return offset > static_cast<uint64_t>(FarPosition) ? FarPosition : static_cast<int64_t>(offset);
}

bool SaturatedEndRecord(const EndRecord& end) {
  return end.DiskNumber == Saturated16 || end.StartDisk == Saturated16 ||
         end.DiskEntries == Saturated16 || end.TotalEntries == Saturated16 ||
         end.CentralSize == Saturated32 || end.CentralOffset == Saturated32;
}

// Reads a Zip64 end record at position: 0, 1 for a wrong signature, 2 for
// fewer than 56 bytes, or the I/O error number of the read.
ZipStatus ReadZip64EndRecordAt(int64_t position, Zip64EndRecord& record) {
  SeekFile(ArchiveFile, position, ReadZip64EndRecordRoutine);
  uint8_t bytes[Zip64EndRecordSize];
  const CountedRead result = ReadCounted(ArchiveFile, bytes, sizeof bytes);
  if (result.Error != 0) return static_cast<ZipStatus>(result.Error);
  if (result.Count < sizeof bytes) return StatusShortRecord;
  record = DecodeZip64EndRecord(bytes);
  return record.Signature == Zip64EndSignature ? StatusOk : StatusBadSignature;
}

// Whether a central header signature stands at position; a position too near
// or past the end of the file holds none.
bool CentralSignatureAt(int64_t position) {
  SeekFile(ArchiveFile, position, FindArchiveStartRoutine);
  uint8_t bytes[sizeof CentralSignature];
  const CountedRead result = ReadCounted(ArchiveFile, bytes, sizeof bytes);
  if (result.Error != 0) RaiseIoStop(result.Error, FindArchiveStartRoutine);
  return result.Count == sizeof bytes && Le32At(bytes, 0) == CentralSignature;
}

// The steps of OpenArchive, each filling its part of location.
ZipStatus LocateDirectory(DirectoryLocation& location) {
  location.EndRecordPosition = FindEndRecord();
  if (location.EndRecordPosition == ScanStopped) return StatusUserStop;
  if (location.EndRecordPosition == NoEndRecord) return StatusBadSignature;
  ZipStatus status = ReadEndRecord(location.EndRecordPosition);
  if (status != StatusOk) return status;
  location.DirectoryEntries = EndRec.TotalEntries;
  status = ReadZip64EndRecord(location);
  if (status != StatusOk) return status;
  FindArchiveStart(location);
  return StatusOk;
}

}  // namespace

ZipStatus OpenArchive() {
  DirectoryLocation location;
  const ZipStatus status = LocateDirectory(location);
  Location = location;
  return status;
}

// EndRec receives whatever the 22-byte read delivers: on a short read the
// bytes that arrived replace the first bytes of the record as it was.
ZipStatus ReadEndRecord(int64_t position) {
  CentralStart = 0;
  SeekFile(ArchiveFile, position, ReadEndRecordRoutine);
  uint8_t bytes[EndRecordSize];
  EncodeEndRecord(EndRec, bytes);
  const CountedRead result = ReadCounted(ArchiveFile, bytes, EndRecordSize);
  EndRec = DecodeEndRecord(bytes);
  if (result.Error != 0) return static_cast<ZipStatus>(result.Error);
  if (result.Count < EndRecordSize) return StatusShortRecord;
  if (EndRec.Signature != EndSignature) return StatusBadSignature;
  CentralStart = EndRec.CentralOffset;
  NextEntryPos = CentralStart;
  return StatusOk;
}

// The locator is looked for only when the classic record says that a value
// did not fit. Data before the archive moves the Zip64 end record away from
// the offset the locator gives; it then stands right before the locator, as
// writers put it.
ZipStatus ReadZip64EndRecord(DirectoryLocation& location) {
  const int64_t locatorPosition = location.EndRecordPosition - static_cast<int64_t>(Zip64LocatorSize);
  if (!SaturatedEndRecord(EndRec) || locatorPosition < 0) return StatusOk;
  SeekFile(ArchiveFile, locatorPosition, ReadZip64EndRecordRoutine);
  uint8_t bytes[Zip64LocatorSize];
  const CountedRead result = ReadCounted(ArchiveFile, bytes, sizeof bytes);
  if (result.Error != 0) return static_cast<ZipStatus>(result.Error);
  const Zip64Locator locator = DecodeZip64Locator(bytes);
  if (result.Count < sizeof bytes || locator.Signature != Zip64LocatorSignature) return StatusOk;

  Zip64EndRecord record;
  int64_t position = OffsetPosition(locator.Zip64EndOffset);
  ZipStatus status = ReadZip64EndRecordAt(position, record);
  const int64_t beforeLocator = locatorPosition - static_cast<int64_t>(Zip64EndRecordSize);
  if ((status == StatusBadSignature || status == StatusShortRecord) && beforeLocator >= 0 &&
      beforeLocator != position) {
    Zip64EndRecord candidate;
    const ZipStatus candidateStatus = ReadZip64EndRecordAt(beforeLocator, candidate);
    if (candidateStatus == StatusOk) {
      status = StatusOk;
      record = candidate;
      position = beforeLocator;
    } else if (candidateStatus != StatusBadSignature && candidateStatus != StatusShortRecord) {
      status = candidateStatus;
    }
  }
  if (status != StatusOk) return status;
  location.Zip64InEffect = true;
  location.Zip64EndRec = record;
  location.Zip64EndRecordPosition = position;
  location.DirectoryEntries = record.TotalEntries;
  CentralStart = OffsetPosition(record.CentralOffset);
  NextEntryPos = CentralStart;
  return StatusOk;
}

void FindArchiveStart(DirectoryLocation& location) {
  if (location.DirectoryEntries == 0 || CentralSignatureAt(CentralStart)) return;
  // The directory ends where the (Zip64) end record begins.
  const bool zip64 = location.Zip64InEffect;
  const int64_t directoryEnd = zip64 ? location.Zip64EndRecordPosition : location.EndRecordPosition;
  const uint64_t directorySize = zip64 ? location.Zip64EndRec.CentralSize : EndRec.CentralSize;
  if (directorySize > static_cast<uint64_t>(directoryEnd)) return;
  const int64_t start = directoryEnd - static_cast<int64_t>(directorySize);
  if (start <= CentralStart || !CentralSignatureAt(start)) return;
  location.BytesBeforeArchive = start - CentralStart;
  CentralStart = start;
  NextEntryPos = start;
}

}  // namespace zipdir
