/*
 * Runs the archive's checks over what the opening left behind and returns their findings as one
 * sorted list. A single CheckState carries everything from pass to pass: a copy of the opening's
 * records, the directory's bounds, one small record per walked entry, and the findings. The
 * directory walk comes before the passes over counts, local headers, uncovered bytes and duplicate
 * names, because it fills the entry records and notes where it stopped and whether it reached the
 * full count. A stop thrown by a pass skips the remaining ones, yet the findings already made are
 * still sorted and returned.
 */
#include "zipdir/archive_checks.h"

#include <algorithm>
#include <string>

#include "zipdir/archive_opening.h"
#include "zipdir/check_state.h"
#include "zipdir/duplicate_names.h"
#include "zipdir/entry_checks.h"
#include "zipdir/header_facts.h"
#include "zipdir/keyed_hash.h"
#include "zipdir/local_headers.h"
#include "zipdir/name_checks.h"
#include "zipdir/uncovered_bytes.h"
#include "zipdir/zip64_checks.h"

namespace zipdir {

namespace {

// The one place that reads the opening's archive state.
OpenedArchive TakeOpenedArchive() { return {EndRec, Location, CentralStart}; }

uint64_t DirectorySize(const OpenedArchive& opened) {
  return opened.Location.Zip64InEffect ? opened.Location.Zip64EndRec.CentralSize : opened.End.CentralSize;
}

// RecordsStart ends as the lowest of the end record's position, the Zip64 end record's when in
// effect, and the place a locator would take right before the end record. That last one is
// subtracted with or without Zip64, and is skipped only when it would fall before the file's
// start.
DirectoryBounds FindBounds(const OpenedArchive& opened) {
  DirectoryBounds bounds;
  bounds.FileSize = FileSize(ArchiveFile, CheckOperation);
  bounds.Start = opened.CentralStart;
  const uint64_t size = DirectorySize(opened);
  // The size comes from the archive and can be any 64-bit value, so it is compared with the room
  // left below FarPosition; adding first could overflow the signed position.
  bounds.End = size > static_cast<uint64_t>(FarPosition - opened.CentralStart)
                   ? FarPosition
                   : opened.CentralStart + static_cast<int64_t>(size);
  bounds.EndRecord = opened.Location.EndRecordPosition;
  bounds.RecordsStart = opened.Location.EndRecordPosition;
  if (opened.Location.Zip64InEffect) bounds.RecordsStart = std::min(bounds.RecordsStart, opened.Location.Zip64EndRecordPosition);
  const int64_t locator = opened.Location.EndRecordPosition - static_cast<int64_t>(Zip64LocatorSize);
  if (locator >= 0) bounds.RecordsStart = std::min(bounds.RecordsStart, locator);
  return bounds;
}

// The walk of the counted entries through the checks' own window, with the
// checks that a central header alone answers and, where the offsets rise,
// those of the local headers. Stops where no whole central header stands, as
// the viewers' walk does.
void WalkDirectory(CheckState& state) {
  const OpenedArchive& opened = state.Opened;
  const uint64_t counted = opened.Location.DirectoryEntries;
  // An entry's Index has 32 bits, so the walk goes no further than that; a larger count leaves
  // WalkComplete false.
  const uint64_t bound = std::min<uint64_t>(counted, UINT32_MAX);
  // Room for the headers the directory can hold, as far as the file holds
  // it: a count or a size that lies does not allocate what is not there.
  const uint64_t room = std::min<uint64_t>(DirectorySize(opened), static_cast<uint64_t>(state.Bounds.FileSize));
  state.Entries.reserve(static_cast<std::size_t>(std::min<uint64_t>(bound, room / CentralHeaderSize + 1)));
  int64_t position = opened.CentralStart;
  uint64_t walked = 0;
  CentralFacts facts;
  while (walked < bound) {
    WatchEntry(static_cast<std::size_t>(walked));
    ReadCentralFacts(facts, state.Central, ArchiveFile, position, opened.Location.BytesBeforeArchive);
    // Leaves before walked and position move on, so WalkEnd is the place where no header stood and
    // walked counts whole headers only.
    if (!facts.Present) break;
    ++walked;
    CheckCentralEntry(state, facts, walked);
    EntryCheckRecord record;
    record.LocalOffset = facts.LocalOffset;
    record.CentralPosition = static_cast<uint64_t>(position);
    record.NameHash = KeyedHash(facts.ShownName());
    record.FoldedHash = FoldedNameHash(facts.ShownName(), record.NameHash);
    // Index counts from 0, while the number given to CheckCentralEntry counts from 1.
    record.Index = static_cast<uint32_t>(walked - 1);
    CheckLocalHeaderInWalk(state, facts, record);
    state.Entries.push_back(record);
    position = facts.End;
  }
  state.WalkEnd = position;
  state.WalkComplete = walked == counted;
}

// The headers the directory's bytes hold against the count: the counted ones
// that start inside its size, and those that follow them there.
void CheckEntryCount(CheckState& state) {
  const OpenedArchive& opened = state.Opened;
  uint64_t held = 0;
  for (const EntryCheckRecord& record : state.Entries) {
    // The walk follows the count, not the size, so it can run past the directory's stated end;
    // headers starting there are not held by it.
    if (record.CentralPosition < static_cast<uint64_t>(state.Bounds.End)) ++held;
  }
  int64_t position = state.WalkEnd;
  CentralFacts facts;
  // Goes on only after a complete walk, since a walk cut short has already met something other
  // than a header, or the 32-bit bound. With a count of 3 and five headers inside the size, the
  // walk takes 3 and this loop raises held to 5.
  while (state.WalkComplete && position < state.Bounds.End) {
    ReadCentralFacts(facts, state.Central, ArchiveFile, position, opened.Location.BytesBeforeArchive);
    if (!facts.Present) break;
    ++held;
    position = facts.End;
  }
  const uint64_t counted = opened.Location.DirectoryEntries;
  const ByteRange directory{static_cast<uint64_t>(state.Bounds.Start), static_cast<uint64_t>(state.Bounds.End)};
  if (held != counted) {
    std::string message = "The directory's " + Decimal(DirectorySize(opened)) + " bytes hold " + Decimal(held) +
                          (held == 1 ? " central header," : " central headers,") + " but the end record counts " +
                          Decimal(counted);
    // A 16-bit count wraps: 70,000 headers are counted as 70,000 - 65,536 = 4,464.
    if (!opened.Location.Zip64InEffect && held > 65535 && held % 65536 == counted) message += ", the count taken modulo 65,536";
    AddFinding(state, CheckId::CountMismatch, {}, {directory}, message + ".");
  }
  // On a split archive the count for one disk may rightly be lower than the total, so the two are
  // compared only when both disk numbers are 0.
  const bool oneDisk = opened.End.DiskNumber == 0 && opened.End.StartDisk == 0;
  const uint64_t diskEntries = opened.Location.Zip64InEffect ? opened.Location.Zip64EndRec.DiskEntries : opened.End.DiskEntries;
  const uint64_t totalEntries = opened.Location.Zip64InEffect ? opened.Location.Zip64EndRec.TotalEntries : opened.End.TotalEntries;
  if (oneDisk && diskEntries != totalEntries) {
    AddFinding(state, CheckId::CountMismatch, {}, {directory},
               "On a single disk, the end record counts " + Decimal(diskEntries) +
                   (diskEntries == 1 ? " entry" : " entries") + " on this disk and " +
                   Decimal(totalEntries) + " in all.");
  }
}

void CheckArchiveEnds(CheckState& state) {
  const OpenedArchive& opened = state.Opened;
  const auto after = static_cast<uint64_t>(opened.Location.EndRecordPosition) + EndRecordSize + opened.End.CommentLength;
  const auto fileSize = static_cast<uint64_t>(state.Bounds.FileSize);
  if (after < fileSize) {
    AddFinding(state, CheckId::BytesAfter, {}, {ByteRange{after, fileSize}},
               Decimal(fileSize - after) + " bytes follow the end record and its comment.");
  }
  // Without entries there is no central header to look for at either offset.
  if (opened.Location.DirectoryEntries == 0) return;
  const uint64_t stated = opened.Location.Zip64InEffect ? opened.Location.Zip64EndRec.CentralOffset : opened.End.CentralOffset;
  // The directory is expected to end where the first end record after it begins, which is the
  // Zip64 one when in effect.
  const int64_t directoryEnd = opened.Location.Zip64InEffect ? opened.Location.Zip64EndRecordPosition : opened.Location.EndRecordPosition;
  const uint64_t size = DirectorySize(opened);
  // Keeps the subtraction below from wrapping under zero and the first signature read inside the
  // file.
  if (size > static_cast<uint64_t>(directoryEnd) || stated >= fileSize) return;
  const auto adjusted = static_cast<uint64_t>(directoryEnd) - size;
  if (adjusted == stated) return;
  // With the end record at 1,100, a size of 100 and a stated offset of 900, adjusted is 1,000. A
  // plain prefix of 100 bytes gives the same difference, so it is reported only when a central
  // signature stands at both 900 and 1,000.
  if (SignatureAt(state.Central, ArchiveFile, static_cast<int64_t>(stated), CentralSignature, CheckOperation) &&
      SignatureAt(state.Central, ArchiveFile, static_cast<int64_t>(adjusted), CentralSignature, CheckOperation)) {
    AddFinding(state, CheckId::DirectoryOffsetAmbiguous, {},
               {ByteRange{stated, stated + size}, ByteRange{adjusted, adjusted + size}},
               "Both the stated directory offset " + Decimal(stated) + " and the end record's position less the "
                   "directory's size, " + Decimal(adjusted) +
                   ", hold a central header: readers that adjust for a prefix and readers that don't see "
                   "different directories.");
  }
}

// One finding per check whose findings were not all kept.
void ReportDropped(CheckState& state) {
  for (std::size_t slot = 0; slot < CheckCount; ++slot) {
    if (state.Dropped[slot] == 0) continue;
    const auto check = static_cast<CheckId>(slot);
    state.Findings.push_back(Finding{check, CheckSeverity(check), {}, {},
                                     Decimal(state.Dropped[slot]) + " more findings of this check are not listed."});
  }
}

// The key is the smallest entry number a finding names, so one about entries 7 and 3 sorts at 3.
// Findings without entries get 0 and come first, and the stable sort keeps equal ones in the order
// they were made.
void SortFindings(std::vector<Finding>& findings) {
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    const uint64_t entryA = a.Entries.empty() ? 0 : *std::min_element(a.Entries.begin(), a.Entries.end());
    const uint64_t entryB = b.Entries.empty() ? 0 : *std::min_element(b.Entries.begin(), b.Entries.end());
    if (entryA != entryB) return entryA < entryB;
    return a.Check < b.Check;
  });
}

}  // namespace

std::vector<Finding> CheckArchive() {
  CheckState state;
  state.Opened = TakeOpenedArchive();
  state.Bounds = FindBounds(state.Opened);
  try {
    CheckArchiveEnds(state);
    CheckZip64Records(state);
    WalkDirectory(state);
    CheckEntryCount(state);
    CheckLocalHeaders(state, state.Opened.Location.BytesBeforeArchive);
    ScanUncoveredBytes(state, state.Opened.Location.BytesBeforeArchive);
    CheckDuplicateNames(state, state.Opened.Location.BytesBeforeArchive);
  } catch (const ChecksStopped&) {
    // The watcher's caller takes the stop; what was found so far stands.
  }
  SortFindings(state.Findings);
  // Comes after the sort so that these lines close the list; having no entries, they would
  // otherwise sort to the front.
  ReportDropped(state);
  // A member of a local is not moved implicitly on return; without std::move the whole list would
  // be copied.
  return std::move(state.Findings);
}

}  // namespace zipdir
