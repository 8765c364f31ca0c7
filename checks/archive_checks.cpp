#include "checks/archive_checks.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "checks/check_state.h"
#include "checks/duplicate_names.h"
#include "checks/entry_checks.h"
#include "checks/keyed_hash.h"
#include "checks/local_headers.h"
#include "checks/name_checks.h"
#include "checks/pypi_rules.h"
#include "checks/stream_checks.h"
#include "checks/uncovered_bytes.h"
#include "checks/zip64_checks.h"
#include "zipdir/format.h"

namespace checks {

namespace {

using zipdir::FarPosition;

DirectoryBounds FindBounds(const zipdir::Archive& opened) {
  DirectoryBounds bounds;
  bounds.FileSize = opened.Size;
  bounds.Start = opened.CentralStart;
  const uint64_t size = opened.Directory.Size;
  bounds.End = size > static_cast<uint64_t>(FarPosition - opened.CentralStart)
                   ? FarPosition
                   : opened.CentralStart + static_cast<int64_t>(size);
  bounds.EndRecord = opened.Location.EndRecordPosition;
  bounds.RecordsStart = opened.Location.EndRecordPosition;
  if (opened.Directory.Zip64) {
    bounds.RecordsStart = std::min(bounds.RecordsStart, opened.Location.Zip64EndRecordPosition);
  }
  const int64_t locator = opened.Location.EndRecordPosition - static_cast<int64_t>(zipdir::Zip64LocatorSize);
  if (locator >= 0) bounds.RecordsStart = std::min(bounds.RecordsStart, locator);
  return bounds;
}

// The walk of the counted entries through the checks' own window, with the
// checks that a central header alone answers and, where the offsets rise,
// those of the local headers. Stops where no whole central header stands, as
// the viewers' walk does.
void WalkDirectory(CheckState& state) {
  const zipdir::Archive& opened = state.Opened;
  const uint64_t counted = opened.Directory.Entries;
  const uint64_t bound = std::min<uint64_t>(counted, UINT32_MAX);
  // Room for the headers the directory can hold, as far as the file holds
  // it: a count or a size that lies does not allocate what is not there.
  const uint64_t room = std::min<uint64_t>(opened.Directory.Size, static_cast<uint64_t>(state.Bounds.FileSize));
  state.Entries.reserve(static_cast<std::size_t>(std::min<uint64_t>(bound, room / zipdir::CentralHeaderSize + 1)));
  int64_t position = opened.CentralStart;
  uint64_t walked = 0;
  zipdir::CentralEntry central;
  while (walked < bound) {
    WatchEntry(state, static_cast<std::size_t>(walked));
    if (!ReadCentralEntry(state.Central, position, opened.Location.BytesBeforeArchive, central)) break;
    ++walked;
    CheckCentralEntry(state, central, walked);
    EntryCheckRecord record;
    record.LocalOffset = central.LocalHeaderOffset;
    record.CentralPosition = static_cast<uint64_t>(position);
    record.NameHash = KeyedHash(central.ShownName());
    record.FoldedHash = FoldedNameHash(central.ShownName(), record.NameHash, state.Folding);
    record.Index = static_cast<uint32_t>(walked - 1);
    CheckLocalHeaderInWalk(state, central, record);
    state.Entries.push_back(record);
    position = central.End;
  }
  state.WalkEnd = position;
  state.WalkComplete = walked == counted;
}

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
  const zipdir::EffectiveDirectory& effective = opened.Directory;
  const uint64_t counted = effective.Entries;
  const ByteRange directory{static_cast<uint64_t>(state.Bounds.Start), static_cast<uint64_t>(state.Bounds.End)};
  if (held != counted) {
    std::string message = "The directory's " + Decimal(effective.Size) + " bytes hold " + Decimal(held) +
                          (held == 1 ? " central header," : " central headers,") + " but the end record counts " +
                          Decimal(counted);
    if (!effective.Zip64 && held > 65535 && held % 65536 == counted) message += ", the count taken modulo 65,536";
    AddFinding(state, CheckId::CountMismatch, {}, {directory}, message + ".");
  }
  const bool oneDisk = opened.EndRec.DiskNumber == 0 && opened.EndRec.StartDisk == 0;
  const uint64_t diskEntries = effective.DiskEntries;
  const uint64_t totalEntries = effective.Entries;
  if (oneDisk && diskEntries != totalEntries) {
    AddFinding(state, CheckId::CountMismatch, {}, {directory},
               "On a single disk, the end record counts " + Decimal(diskEntries) +
                   (diskEntries == 1 ? " entry" : " entries") + " on this disk and " +
                   Decimal(totalEntries) + " in all.");
  }
}

void CheckArchiveEnds(CheckState& state) {
  const zipdir::Archive& opened = state.Opened;
  const auto after =
      static_cast<uint64_t>(opened.Location.EndRecordPosition) + zipdir::EndRecordSize + opened.EndRec.CommentLength;
  const auto fileSize = static_cast<uint64_t>(state.Bounds.FileSize);
  if (after < fileSize) {
    AddFinding(state, CheckId::BytesAfter, {}, {ByteRange{after, fileSize}},
               Decimal(fileSize - after) + " bytes follow the end record and its comment.");
  }
  const zipdir::EffectiveDirectory& directory = opened.Directory;
  if (directory.Entries == 0) return;
  const uint64_t stated = directory.Offset;
  const int64_t directoryEnd = directory.RecordPosition;
  const uint64_t size = directory.Size;
  if (size > static_cast<uint64_t>(directoryEnd) || stated >= fileSize) return;
  const auto adjusted = static_cast<uint64_t>(directoryEnd) - size;
  if (adjusted == stated) return;
  if (SignatureAt(state.Central, static_cast<int64_t>(stated), zipdir::CentralSignature) &&
      SignatureAt(state.Central, static_cast<int64_t>(adjusted), zipdir::CentralSignature)) {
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

void SortFindings(std::vector<Finding>& findings) {
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    const uint64_t entryA = a.Entries.empty() ? 0 : *std::min_element(a.Entries.begin(), a.Entries.end());
    const uint64_t entryB = b.Entries.empty() ? 0 : *std::min_element(b.Entries.begin(), b.Entries.end());
    if (entryA != entryB) return entryA < entryB;
    return a.Check < b.Check;
  });
}

// PyPI's rules over the archive, through windows of their own, on a thread
// of their own beside the other checks (the source's reads may come from
// two threads at once); in the caller's thread where the system gives none.
class PypiBeside {
 public:
  PypiBeside(const zipdir::Archive& archive, CheckWatcher watcher, int64_t fileSize) : State{archive, watcher} {
    State.Central.Source = State.Local.Source = archive.Source.get();
    State.Central.Watcher = State.Local.Watcher = &State.Watcher;
    State.Bounds.FileSize = fileSize;
    try {
      Worker = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      Run();
    }
  }
  ~PypiBeside() {
    if (Worker.joinable()) Worker.join();
  }
  // Its findings, once it is done; its failure, a failed read or a full
  // heap, is thrown here.
  std::vector<Finding> Take() {
    if (Worker.joinable()) Worker.join();
    if (Failure) std::rethrow_exception(std::exchange(Failure, nullptr));
    ReportDropped(State);
    return std::move(State.Findings);
  }

 private:
  void Run() {
    try {
      CheckPypiRules(State);
    } catch (const ChecksStopped&) {
    } catch (...) {
      Failure = std::current_exception();
    }
  }
  CheckState State;
  std::thread Worker;
  std::exception_ptr Failure;
};

}  // namespace

std::vector<Finding> CheckArchive(const zipdir::Archive& archive, CheckWatcher watcher, CheckRules rules) {
  CheckState state{archive, watcher};
  state.Central.Source = state.Local.Source = archive.Source.get();
  state.Central.Watcher = state.Local.Watcher = &state.Watcher;
  state.Bounds = FindBounds(archive);
  std::optional<PypiBeside> pypi;
  if (rules.Pypi) pypi.emplace(archive, watcher, state.Bounds.FileSize);
  try {
    CheckArchiveEnds(state);
    CheckZip64Records(state);
    WalkDirectory(state);
    CheckEntryCount(state);
    CheckLocalHeaders(state);
    ScanUncoveredBytes(state);
    CheckStream(state);
    CheckDuplicateNames(state);
  } catch (const ChecksStopped&) {
    // The watcher's caller takes the stop; what was found so far stands.
  }
  SortFindings(state.Findings);
  ReportDropped(state);
  if (pypi) {
    std::vector<Finding> found = pypi->Take();
    state.Findings.insert(state.Findings.end(), std::make_move_iterator(found.begin()),
                          std::make_move_iterator(found.end()));
  }
  return std::move(state.Findings);
}

bool EndRecordMissing(const zipdir::Archive& archive, zipdir::ZipStatus status) {
  const int64_t position = archive.Location.EndRecordPosition;
  if (status == zipdir::StatusBadSignature) return position == zipdir::NoEndRecord;
  return status == zipdir::StatusShortRecord && position >= 0 &&
         position + static_cast<int64_t>(zipdir::EndRecordSize) > archive.Size;
}

std::vector<Finding> CheckUnopenedArchive(const zipdir::Archive& archive, CheckWatcher watcher, CheckRules rules) {
  CheckState state{archive, watcher};
  state.Central.Source = state.Local.Source = archive.Source.get();
  state.Central.Watcher = state.Local.Watcher = &state.Watcher;
  state.Bounds.FileSize = archive.Size;
  try {
    CheckMissingEndRecord(state);
    if (rules.Pypi) CheckPypiRules(state);
  } catch (const ChecksStopped&) {
    // The watcher's caller takes the stop.
  }
  ReportDropped(state);
  return std::move(state.Findings);
}

bool PypiAccepts(const std::vector<Finding>& findings) {
  return std::none_of(findings.begin(), findings.end(),
                      [](const Finding& finding) { return finding.Check == CheckId::PypiRule; });
}

}  // namespace checks
