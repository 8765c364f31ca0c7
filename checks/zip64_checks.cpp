#include "checks/zip64_checks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "zipdir/format.h"
#include "zipdir/records.h"

namespace checks {

namespace {

using zipdir::Saturated16;
using zipdir::Saturated32;
using zipdir::Zip64EndRecord;
using zipdir::Zip64EndRecordSize;
using zipdir::Zip64Locator;
using zipdir::Zip64LocatorSize;

bool ReadLocator(CheckState& state, int64_t position, Zip64Locator& locator) {
  const std::string_view bytes = WindowBytes(state.Central, position, Zip64LocatorSize);
  if (bytes.size() < Zip64LocatorSize) return false;
  uint8_t fixed[Zip64LocatorSize];
  std::memcpy(fixed, bytes.data(), Zip64LocatorSize);
  locator = zipdir::DecodeZip64Locator(fixed);
  return locator.Signature == zipdir::Zip64LocatorSignature;
}

bool ReadRecord(CheckState& state, int64_t position, Zip64EndRecord& record) {
  if (position < 0) return false;
  const std::string_view bytes = WindowBytes(state.Central, position, Zip64EndRecordSize);
  if (bytes.size() < Zip64EndRecordSize) return false;
  uint8_t fixed[Zip64EndRecordSize];
  std::memcpy(fixed, bytes.data(), Zip64EndRecordSize);
  record = zipdir::DecodeZip64EndRecord(fixed);
  return record.Signature == zipdir::Zip64EndSignature;
}

// A field of the classic record that is not saturated and differs.
template <typename Classic>
void CompareField(std::vector<std::string>& fields, const char* name, Classic classic, uint64_t zip64,
                  Classic saturated) {
  if (classic != saturated && classic != zip64) {
    fields.push_back(std::string(name) + " (" + Decimal(zip64) + ", classic " + Decimal(classic) + ")");
  }
}

// Where the Zip64 end record stands, with its extensible data: the bytes it
// accounts for, and the first of the end records when it comes before the
// locator. A size field over 44 says extensible data follows, which some
// readers cannot take.
void NoteZip64Record(CheckState& state, int64_t position, const Zip64EndRecord& record) {
  constexpr uint64_t FixedAfterSize = zipdir::Zip64EndRecordSize - 12;  // 44: the bytes the size field counts
  const uint64_t room = static_cast<uint64_t>(zipdir::FarPosition - position) - 12;
  const uint64_t counted = record.RecordSize < FixedAfterSize ? FixedAfterSize : record.RecordSize;
  const int64_t end = position + 12 + static_cast<int64_t>(counted > room ? room : counted);
  state.Bounds.Zip64RecordStart = position;
  state.Bounds.Zip64RecordEnd = std::min(end, std::max(state.Bounds.LocatorStart, position + static_cast<int64_t>(zipdir::Zip64EndRecordSize)));
  if (position < state.Bounds.RecordsStart) state.Bounds.RecordsStart = position;
  state.Zip64Record = record;
  if (record.RecordSize <= FixedAfterSize) return;
  const auto start = static_cast<uint64_t>(position);
  AddFinding(state, CheckId::Zip64Extensible, {}, {ByteRange{start, static_cast<uint64_t>(state.Bounds.Zip64RecordEnd)}},
             "The Zip64 end-of-central-directory record at " + Decimal(start) + " states a size of " +
                 Decimal(record.RecordSize) + " bytes, " + Decimal(record.RecordSize - FixedAfterSize) +
                 " of them extensible data after its 44: some readers cannot open the archive.");
}

}  // namespace

void CheckZip64Records(CheckState& state) {
  const zipdir::Archive& opened = state.Opened;
  const int64_t locatorPosition = opened.Location.EndRecordPosition - static_cast<int64_t>(Zip64LocatorSize);
  Zip64Locator locator;
  if (locatorPosition < 0 || !ReadLocator(state, locatorPosition, locator)) return;
  // A locator's signature inside the stated directory, which the opening did
  // not take, is bytes of a central header (a name that holds it): it and
  // the record it points at are no records of the archive's end.
  const bool inDirectory = !opened.Directory.Zip64 && locatorPosition >= state.Bounds.Start &&
                           locatorPosition < state.Bounds.End;
  if (!inDirectory) {
    state.Bounds.LocatorStart = state.Bounds.RecordsStart = locatorPosition;
    state.Locator = locator;
  }
  const ByteRange locatorRange{static_cast<uint64_t>(locatorPosition),
                               static_cast<uint64_t>(locatorPosition) + Zip64LocatorSize};
  // Where the Zip64 end record stands: where the opening took it from, else
  // at the locator's offset, that offset moved by the data before the
  // archive, or right before the locator.
  int64_t position = opened.Directory.Zip64 ? opened.Location.Zip64EndRecordPosition : -1;
  Zip64EndRecord record;
  if (opened.Directory.Zip64) {
    record = opened.Location.Zip64EndRec;
  } else {
    const int64_t stated = locator.Zip64EndOffset > static_cast<uint64_t>(zipdir::FarPosition)
                               ? zipdir::FarPosition
                               : static_cast<int64_t>(locator.Zip64EndOffset);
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
               "The Zip64 end-of-central-directory locator points at " + Decimal(locator.Zip64EndOffset) +
                   ", where no Zip64 end-of-central-directory record stands.");
    return;
  }
  const auto actual = static_cast<uint64_t>(position);
  if (!inDirectory) NoteZip64Record(state, position, record);
  if (locator.Zip64EndOffset != actual && locator.Zip64EndOffset + static_cast<uint64_t>(opened.Location.BytesBeforeArchive) != actual) {
    AddFinding(state, CheckId::Zip64Mismatch, {}, {locatorRange},
               "The Zip64 end-of-central-directory locator points at " + Decimal(locator.Zip64EndOffset) +
                   ", but the Zip64 end-of-central-directory record stands at " + Decimal(actual) + ".");
  }
  std::vector<std::string> fields;
  const zipdir::EndRecord& end = opened.EndRec;
  CompareField<uint16_t>(fields, "disk number", end.DiskNumber, record.DiskNumber, Saturated16);
  CompareField<uint16_t>(fields, "start disk", end.StartDisk, record.StartDisk, Saturated16);
  CompareField<uint16_t>(fields, "entries on this disk", end.DiskEntries, record.DiskEntries, Saturated16);
  CompareField<uint16_t>(fields, "total entries", end.TotalEntries, record.TotalEntries, Saturated16);
  CompareField<uint32_t>(fields, "directory size", end.CentralSize, record.CentralSize, Saturated32);
  CompareField<uint32_t>(fields, "directory offset", end.CentralOffset, record.CentralOffset, Saturated32);
  if (fields.empty()) return;
  const auto classic = static_cast<uint64_t>(opened.Location.EndRecordPosition);
  AddFinding(state, CheckId::Zip64Mismatch, {},
             {ByteRange{actual, actual + Zip64EndRecordSize}, ByteRange{classic, classic + zipdir::EndRecordSize}},
             "The Zip64 end-of-central-directory record differs from the classic end-of-central-directory record in " + Joined(fields) +
                 ": readers that follow the Zip64 record and readers that don't see different directories.");
}

}  // namespace checks
