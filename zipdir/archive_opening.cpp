// Opening an archive: the reading and validation of the end record the scan
// found, the Zip64 end record, the data before the archive, and the
// effective directory.
#include "zipdir/archive_opening.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>

#include "zipdir/end_record_scan.h"
#include "zipdir/io_stop.h"

namespace zipdir {

namespace {

// The routines named in their I/O stops.
constexpr const char* ReadEndRecordRoutine = "ReadEndRecord";
constexpr const char* ReadZip64EndRecordRoutine = "ReadZip64EndRecord";
constexpr const char* FindArchiveStartRoutine = "FindArchiveStart";

// A 64-bit offset as a file position: one beyond FarPosition stands there.
int64_t OffsetPosition(uint64_t offset) {
  return offset > static_cast<uint64_t>(FarPosition) ? FarPosition : static_cast<int64_t>(offset);
}

bool SaturatedEndRecord(const EndRecord& end) {
  return end.DiskNumber == Saturated16 || end.StartDisk == Saturated16 || end.DiskEntries == Saturated16 ||
         end.TotalEntries == Saturated16 || end.CentralSize == Saturated32 || end.CentralOffset == Saturated32;
}

// A counted read of size bytes at position through the walk's reader.
CountedRead ReadRecordAt(Archive& archive, int64_t position, void* bytes, std::size_t size, const char* routine) {
  SeekTo(archive.Reader, position, routine);
  return ReadCounted(archive.Reader, *archive.Source, bytes, size);
}

// Reads a Zip64 end record at position: 0, 1 for a wrong signature, 2 for
// fewer than 56 bytes, or the I/O error number of the read.
ZipStatus ReadZip64EndRecordAt(Archive& archive, int64_t position, Zip64EndRecord& record) {
  uint8_t bytes[Zip64EndRecordSize];
  const CountedRead result = ReadRecordAt(archive, position, bytes, sizeof bytes, ReadZip64EndRecordRoutine);
  if (result.Error != 0) return static_cast<ZipStatus>(result.Error);
  if (result.Count < sizeof bytes) return StatusShortRecord;
  record = DecodeZip64EndRecord(bytes);
  return record.Signature == Zip64EndSignature ? StatusOk : StatusBadSignature;
}

// Whether a central header signature stands at position; a position too near
// or past the end of the file holds none.
bool CentralSignatureAt(Archive& archive, int64_t position) {
  uint8_t bytes[sizeof CentralSignature];
  const CountedRead result = ReadRecordAt(archive, position, bytes, sizeof bytes, FindArchiveStartRoutine);
  if (result.Error != 0) RaiseIoStop(result.Error, FindArchiveStartRoutine);
  return result.Count == sizeof bytes && Le32At(bytes, 0) == CentralSignature;
}

// Tells the source where the directory lies before the walk reads it, so that
// a server's file fetches it whole in few requests: where the end record's
// position less the directory's size puts it (data before the archive moves
// the stated offset, not that), and at the stated start where that differs.
void HintDirectory(Archive& archive) {
  const EffectiveDirectory& directory = archive.Directory;
  if (directory.Entries == 0 || directory.Size == 0) return;
  const int64_t size = static_cast<int64_t>(std::min<uint64_t>(directory.Size, static_cast<uint64_t>(FarPosition)));
  SourceRange ranges[2];
  std::size_t count = 0;
  if (size <= directory.RecordPosition) ranges[count++] = {directory.RecordPosition - size, size};
  if (count == 0 || ranges[0].Offset != archive.CentralStart) ranges[count++] = {archive.CentralStart, size};
  archive.Source->Prefetch(std::span<const SourceRange>(ranges, count));
}

// The steps of OpenArchive, each filling its part of location.
ZipStatus LocateDirectory(Archive& archive, DirectoryLocation& location, ScanWatcher watcher) {
  location.EndRecordPosition = FindEndRecord(archive, watcher);
  if (location.EndRecordPosition == ScanStopped) return StatusUserStop;
  if (location.EndRecordPosition == NoEndRecord) return StatusBadSignature;
  ZipStatus status = ReadEndRecord(archive, location.EndRecordPosition);
  if (status != StatusOk) return status;
  status = ReadZip64EndRecord(archive, location);
  if (status != StatusOk) return status;
  HintDirectory(archive);
  FindArchiveStart(archive, location);
  return StatusOk;
}

}  // namespace

Archive ArchiveOver(std::shared_ptr<ByteSource> source) {
  Archive archive;
  archive.Source = std::move(source);
  return archive;
}

void ReuseArchive(Archive& archive, std::shared_ptr<ByteSource> source) {
  ReadAhead reader = std::move(archive.Reader);
  std::unique_ptr<EntryBytes> walked = std::move(archive.Walked);
  archive = Archive{};
  archive.Source = std::move(source);
  archive.Reader = std::move(reader);
  ResetReadAhead(archive.Reader);
  archive.Walked = std::move(walked);
}

ZipStatus OpenArchive(Archive& archive, ScanWatcher watcher) {
  archive.Directory = EffectiveDirectory{};
  DirectoryLocation location;
  const ZipStatus status = LocateDirectory(archive, location, watcher);
  archive.Location = location;
  return status;
}

// EndRec receives whatever the 22-byte read delivers: on a short read the
// bytes that arrived replace the first bytes of the record as it was.
ZipStatus ReadEndRecord(Archive& archive, int64_t position) {
  archive.CentralStart = 0;
  uint8_t bytes[EndRecordSize];
  EncodeEndRecord(archive.EndRec, bytes);
  const CountedRead result = ReadRecordAt(archive, position, bytes, EndRecordSize, ReadEndRecordRoutine);
  const EndRecord& end = archive.EndRec = DecodeEndRecord(bytes);
  if (result.Error != 0) return static_cast<ZipStatus>(result.Error);
  if (result.Count < EndRecordSize) return StatusShortRecord;
  if (end.Signature != EndSignature) return StatusBadSignature;
  archive.Directory = EffectiveDirectory{false, end.TotalEntries, end.DiskEntries, end.CentralSize,
                                         end.CentralOffset, position};
  archive.CentralStart = end.CentralOffset;
  archive.NextEntryPos = archive.CentralStart;
  return StatusOk;
}

// The locator is looked for only when the classic record says that a value
// did not fit. Data before the archive moves the Zip64 end record away from
// the offset the locator gives; it then stands right before the locator, as
// writers put it.
ZipStatus ReadZip64EndRecord(Archive& archive, DirectoryLocation& location) {
  const int64_t locatorPosition = location.EndRecordPosition - static_cast<int64_t>(Zip64LocatorSize);
  if (!SaturatedEndRecord(archive.EndRec) || locatorPosition < 0) return StatusOk;
  uint8_t bytes[Zip64LocatorSize];
  const CountedRead result =
      ReadRecordAt(archive, locatorPosition, bytes, sizeof bytes, ReadZip64EndRecordRoutine);
  if (result.Error != 0) return static_cast<ZipStatus>(result.Error);
  const Zip64Locator locator = DecodeZip64Locator(bytes);
  if (result.Count < sizeof bytes || locator.Signature != Zip64LocatorSignature) return StatusOk;

  Zip64EndRecord record;
  int64_t position = OffsetPosition(locator.Zip64EndOffset);
  ZipStatus status = ReadZip64EndRecordAt(archive, position, record);
  const int64_t beforeLocator = locatorPosition - static_cast<int64_t>(Zip64EndRecordSize);
  if ((status == StatusBadSignature || status == StatusShortRecord) && beforeLocator >= 0 &&
      beforeLocator != position) {
    Zip64EndRecord candidate;
    const ZipStatus candidateStatus = ReadZip64EndRecordAt(archive, beforeLocator, candidate);
    if (candidateStatus == StatusOk) {
      status = StatusOk;
      record = candidate;
      position = beforeLocator;
    } else if (candidateStatus != StatusBadSignature && candidateStatus != StatusShortRecord) {
      status = candidateStatus;
    }
  }
  if (status != StatusOk) return status;
  location.Zip64EndRec = record;
  location.Zip64EndRecordPosition = position;
  archive.Directory = EffectiveDirectory{true, record.TotalEntries, record.DiskEntries, record.CentralSize,
                                         record.CentralOffset, position};
  archive.CentralStart = OffsetPosition(record.CentralOffset);
  archive.NextEntryPos = archive.CentralStart;
  return StatusOk;
}

void FindArchiveStart(Archive& archive, DirectoryLocation& location) {
  const EffectiveDirectory& directory = archive.Directory;
  if (directory.Entries == 0 || CentralSignatureAt(archive, archive.CentralStart)) return;
  // The directory ends where the (Zip64) end record begins.
  if (directory.Size > static_cast<uint64_t>(directory.RecordPosition)) return;
  const int64_t start = directory.RecordPosition - static_cast<int64_t>(directory.Size);
  if (start <= archive.CentralStart || !CentralSignatureAt(archive, start)) return;
  location.BytesBeforeArchive = start - archive.CentralStart;
  archive.CentralStart = start;
  archive.NextEntryPos = start;
}

}  // namespace zipdir
