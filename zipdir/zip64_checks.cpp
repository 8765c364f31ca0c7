/*
 * Compares the two end records an archive can carry and reports where they would lead readers to
 * different directories. The check does nothing unless a Zip64 locator stands directly before the
 * classic end record. It then settles which Zip64 end record to use, tests the locator's offset
 * against that record's position, and compares the fields of the two records. Reads go through the
 * state's central window, and results are left as findings in the same state, so the opening must
 * have filled in its location and end records first.
 */
#include "zipdir/zip64_checks.h"

#include <cstring>
#include <string>
#include <vector>

#include "zipdir/archive_opening.h"

namespace zipdir {

namespace {

// The signature is tested after decoding, so locator is overwritten even when the result is false.
bool ReadLocator(CheckState& state, int64_t position, Zip64Locator& locator) {
  const std::string_view bytes = WindowBytes(state.Central, ArchiveFile, position, Zip64LocatorSize, CheckOperation);
  if (bytes.size() < Zip64LocatorSize) return false;
  uint8_t fixed[Zip64LocatorSize];
  std::memcpy(fixed, bytes.data(), Zip64LocatorSize);
  locator = DecodeZip64Locator(fixed);
  return locator.Signature == Zip64LocatorSignature;
}

// Callers may pass a computed position that falls before the file's start; it counts as no record.
bool ReadRecord(CheckState& state, int64_t position, Zip64EndRecord& record) {
  if (position < 0) return false;
  const std::string_view bytes = WindowBytes(state.Central, ArchiveFile, position, Zip64EndRecordSize, CheckOperation);
  if (bytes.size() < Zip64EndRecordSize) return false;
  uint8_t fixed[Zip64EndRecordSize];
  std::memcpy(fixed, bytes.data(), Zip64EndRecordSize);
  record = DecodeZip64EndRecord(fixed);
  return record.Signature == Zip64EndSignature;
}

// A field of the classic record that is not saturated and differs.
template <typename Classic>
void CompareField(std::vector<std::string>& fields, const char* name, Classic classic, uint64_t zip64,
                  Classic saturated) {
  // A saturated classic value defers to the Zip64 record, so it is no difference. Classic 3
  // against Zip64 5 adds "total entries (5, classic 3)".
  if (classic != saturated && classic != zip64) {
    fields.push_back(std::string(name) + " (" + Decimal(zip64) + ", classic " + Decimal(classic) + ")");
  }
}

}  // namespace

void CheckZip64Records(CheckState& state) {
  const OpenedArchive& opened = state.Opened;
  const int64_t locatorPosition = opened.Location.EndRecordPosition - static_cast<int64_t>(Zip64LocatorSize);
  Zip64Locator locator;
  if (locatorPosition < 0 || !ReadLocator(state, locatorPosition, locator)) return;
  const ByteRange locatorRange{static_cast<uint64_t>(locatorPosition),
                               static_cast<uint64_t>(locatorPosition) + Zip64LocatorSize};
  // Where the Zip64 end record stands: where the opening took it from, else
  // at the locator's offset, that offset moved by the data before the
  // archive, or right before the locator.
  int64_t position = opened.Location.Zip64InEffect ? opened.Location.Zip64EndRecordPosition : -1;
  Zip64EndRecord record;
  if (opened.Location.Zip64InEffect) {
    record = opened.Location.Zip64EndRec;
  } else {
    // The stated offset is an unsigned 64-bit number from the file; capping it before the cast
    // keeps a huge one from turning negative.
    const int64_t stated = locator.Zip64EndOffset > static_cast<uint64_t>(FarPosition)
                               ? FarPosition
                               : static_cast<int64_t>(locator.Zip64EndOffset);
    // The first candidate with the right signature wins. With a stated offset of 1000 and 50 bytes
    // before the archive, 1000 is tried, then 1050, then the place directly before the locator.
    for (const int64_t candidate : {stated, stated + opened.Location.BytesBeforeArchive,
                                    locatorPosition - static_cast<int64_t>(Zip64EndRecordSize)}) {
      if (ReadRecord(state, candidate, record)) {
        position = candidate;
        break;
      }
    }
  }
  if (position < 0) {
    AddFinding(state, CheckId::Zip64Mismatch, {}, {locatorRange},
               "The Zip64 end record locator points at " + Decimal(locator.Zip64EndOffset) +
                   ", where no Zip64 end record stands.");
    return;
  }
  const auto actual = static_cast<uint64_t>(position);
  // Both readings of the offset are accepted: 1000 with 50 bytes before the archive fits a record
  // at 1000 or 1050, but not one at 1200. A mismatch doesn't end the check, since the fields can
  // still be compared.
  if (locator.Zip64EndOffset != actual && locator.Zip64EndOffset + static_cast<uint64_t>(opened.Location.BytesBeforeArchive) != actual) {
    AddFinding(state, CheckId::Zip64Mismatch, {}, {locatorRange},
               "The Zip64 end record locator points at " + Decimal(locator.Zip64EndOffset) +
                   ", but the Zip64 end record stands at " + Decimal(actual) + ".");
  }
  std::vector<std::string> fields;
  const EndRecord& end = opened.End;
  // The Zip64 side is compared at 64 bits, so 65539 entries against a classic 3 differ, though
  // their low 16 bits agree.
  CompareField<uint16_t>(fields, "disk number", end.DiskNumber, record.DiskNumber, Saturated16);
  CompareField<uint16_t>(fields, "start disk", end.StartDisk, record.StartDisk, Saturated16);
  CompareField<uint16_t>(fields, "entries on this disk", end.DiskEntries, record.DiskEntries, Saturated16);
  CompareField<uint16_t>(fields, "total entries", end.TotalEntries, record.TotalEntries, Saturated16);
  CompareField<uint32_t>(fields, "directory size", end.CentralSize, record.CentralSize, Saturated32);
  CompareField<uint32_t>(fields, "directory offset", end.CentralOffset, record.CentralOffset, Saturated32);
  if (fields.empty()) return;
  const auto classic = static_cast<uint64_t>(opened.Location.EndRecordPosition);
  // One finding names all differing fields and marks both records.
  AddFinding(state, CheckId::Zip64Mismatch, {},
             {ByteRange{actual, actual + Zip64EndRecordSize}, ByteRange{classic, classic + EndRecordSize}},
             "The Zip64 end record differs from the classic one in " + Joined(fields) +
                 ": readers that follow the Zip64 record and readers that don't see different directories.");
}

}  // namespace zipdir
