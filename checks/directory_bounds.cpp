#include "checks/directory_bounds.h"

#include <string>

#include "zipdir/format.h"

namespace checks {

namespace {

std::string Bytes(uint64_t count) { return Decimal(count) + (count == 1 ? " byte" : " bytes"); }

// Whether the bytes at position are those that a finding of an ambiguous
// directory offset has already named: the other directory, which ends
// where the end records begin.
bool NamedAsOtherDirectory(const CheckState& state, int64_t position) {
  return state.OtherDirectory >= 0 && position == state.OtherDirectory;
}

}  // namespace

// The headers the directory's bytes hold against the count: the counted ones
// that start inside its size, and those that follow them there.
void CheckEntryCount(CheckState& state) {
  const zipdir::Archive& opened = state.Opened;
  uint64_t held = 0;
  for (const EntryCheckRecord& record : state.Entries) {
    if (record.CentralPosition < static_cast<uint64_t>(state.Bounds.End)) ++held;
  }
  int64_t position = state.WalkEnd;
  zipdir::CentralEntry central;
  while (state.WalkComplete && position < state.Bounds.End) {
    if (!ReadCentralEntry(state.Central, position, opened.Location.BytesBeforeArchive, central)) break;
    ++held;
    position = central.End;
  }
  state.Bounds.HeadersEnd = position;
  const zipdir::EffectiveDirectory& effective = opened.Directory;
  const uint64_t counted = effective.Entries;
  const ByteRange directory{static_cast<uint64_t>(state.Bounds.Start), static_cast<uint64_t>(state.Bounds.End)};
  if (held != counted) {
    std::string message = "The central directory's " + Decimal(effective.Size) + " bytes hold " + Decimal(held) +
                          (held == 1 ? " central header," : " central headers,") +
                          " but the end-of-central-directory record counts " + Decimal(counted);
    if (!effective.Zip64 && held > 65535 && held % 65536 == counted) message += ", the count taken modulo 65,536";
    AddFinding(state, CheckId::CountMismatch, {}, {directory},
               message + ": readers that go by the count and readers that go by the headers list other entries.");
  }
  const bool oneDisk = opened.EndRec.DiskNumber == 0 && opened.EndRec.StartDisk == 0;
  const uint64_t diskEntries = effective.DiskEntries;
  const uint64_t totalEntries = effective.Entries;
  if (oneDisk && diskEntries != totalEntries) {
    AddFinding(state, CheckId::CountMismatch, {}, {directory},
               "On a single disk, the end-of-central-directory record counts " + Decimal(diskEntries) +
                   (diskEntries == 1 ? " entry" : " entries") + " on this disk and " + Decimal(totalEntries) +
                   " in all.");
  }
}

// The stated directory, from its offset for its size, holds the central
// headers exactly and ends where the end records begin: a reader that goes
// by the size and one that goes by the headers then read one directory.
void CheckDirectoryBounds(CheckState& state) {
  DirectoryBounds& bounds = state.Bounds;
  const zipdir::EffectiveDirectory& directory = state.Opened.Directory;
  bounds.CoveredEnd = bounds.HeadersEnd;
  const auto start = static_cast<uint64_t>(bounds.Start);
  const uint64_t size = directory.Size;
  const auto fileSize = static_cast<uint64_t>(bounds.FileSize);
  const auto records = static_cast<uint64_t>(bounds.RecordsStart);
  const ByteRange stated{start, size > UINT64_MAX - start ? UINT64_MAX : start + size};
  const std::string said = "The central directory's stated size of " + Bytes(size) + " from offset " +
                           Decimal(directory.Offset);
  if (size > UINT64_MAX - directory.Offset || size > UINT64_MAX - start) {
    AddFinding(state, CheckId::DirectoryBounds, {}, {stated},
               said + " wraps past the largest 64-bit offset: readers refuse the archive or read other bytes as "
                      "its headers.");
    return;
  }
  const uint64_t statedEnd = start + size;
  const auto headersEnd = static_cast<uint64_t>(bounds.HeadersEnd);
  if (statedEnd > fileSize) {
    AddFinding(state, CheckId::DirectoryBounds, {}, {stated},
               said + " runs past the end of the file at " + Decimal(fileSize) +
                   ": readers refuse the archive or read other bytes as its headers.");
  } else if (headersEnd > statedEnd) {
    AddFinding(state, CheckId::DirectoryBounds, {}, {ByteRange{start, headersEnd}},
               said + " is short: its central headers end " + Bytes(headersEnd - statedEnd) + " later, at " +
                   Decimal(headersEnd) + ", and readers that go by the size miss the last of them.");
  } else if (statedEnd > records) {
    AddFinding(state, CheckId::DirectoryBounds, {}, {stated},
               said + " is long: it runs " + Bytes(statedEnd - records) +
                   " into the end-of-central-directory records at " + Decimal(records) +
                   ", which readers that go by the size read as central headers.");
  } else if (statedEnd < records && statedEnd >= headersEnd &&
             SignatureAt(state.Central, static_cast<int64_t>(statedEnd), zipdir::CentralSignature)) {
    // The bytes up to the end records are accounted for by this finding.
    bounds.CoveredEnd = bounds.RecordsStart;
    if (NamedAsOtherDirectory(state, static_cast<int64_t>(statedEnd))) return;
    AddFinding(state, CheckId::DirectoryBounds, {}, {ByteRange{statedEnd, records}},
               "A central header stands at " + Decimal(statedEnd) +
                   ", past the central directory's stated end: readers that go by the size and readers that "
                   "walk the headers up to the end-of-central-directory records see different directories.");
  }
}

}  // namespace checks
