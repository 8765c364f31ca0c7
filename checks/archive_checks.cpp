#include "checks/archive_checks.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "checks/archive_ends.h"
#include "checks/check_state.h"
#include "checks/directory_bounds.h"
#include "checks/duplicate_names.h"
#include "checks/entry_checks.h"
#include "checks/keyed_hash.h"
#include "checks/read_hints.h"
#include "checks/local_headers.h"
#include "checks/name_checks.h"
#include "checks/pypi_rules.h"
#include "checks/stream_checks.h"
#include "checks/uncovered_bytes.h"
#include "checks/written_name.h"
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
  // CheckZip64Records moves it to the Zip64 end record and its locator.
  bounds.RecordsStart = opened.Location.EndRecordPosition;
  bounds.HeadersEnd = bounds.CoveredEnd = bounds.Start;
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
  std::string writtenScratch;
  while (walked < bound) {
    WatchEntry(state, static_cast<std::size_t>(walked));
    if (!ReadCentralEntry(state.Central, position, opened.Location.BytesBeforeArchive, central)) break;
    HintLocalHeadersOfWindow(state, position);
    ++walked;
    CheckCentralEntry(state, central, walked);
    EntryCheckRecord record;
    record.LocalOffset = central.LocalHeaderOffset;
    record.CentralPosition = static_cast<uint64_t>(position);
    const std::string_view written = WrittenName(central, writtenScratch);
    record.NameHash = KeyedHash(written);
    const std::string_view shown = central.ShownName();
    record.NameDecoded = written.data() != shown.data() || written.size() != shown.size();
    record.FoldedHash = FoldedNameHash(written, record.NameHash, state.Folding);
    record.Index = static_cast<uint32_t>(walked - 1);
    if (state.Split && central.DiskStart != state.ThisDisk) {
      // Its local header lies in another piece of the archive.
      record.Local = LocalHeaderState::OtherDisk;
      ++state.EntriesElsewhere;
    } else {
      if (!state.Split && central.DiskStart != 0 && RoomForFinding(state, CheckId::DiskMismatch, {walked})) {
        AddFinding(state, CheckId::DiskMismatch, {walked},
                   {ByteRange{static_cast<uint64_t>(central.Position), static_cast<uint64_t>(central.End)}},
                   "The central header says the entry starts on disk " + Decimal(central.DiskStart) +
                       " of a split or spanned archive, whose other pieces are needed: this file is disk 0.");
      }
      CheckLocalHeaderInWalk(state, central, record);
    }
    state.Entries.push_back(record);
    position = central.End;
  }
  state.WalkEnd = position;
  state.WalkComplete = walked == counted;
}

// The entries that findings past the cap name, as counts by rising entry.
std::vector<EntryCount> CountByEntry(std::vector<uint32_t>& entries) {
  std::sort(entries.begin(), entries.end());
  std::vector<EntryCount> counts;
  for (const uint32_t entry : entries) {
    if (counts.empty() || counts.back().Entry != entry) counts.push_back({entry, 0});
    ++counts.back().Count;
  }
  std::vector<uint32_t>().swap(entries);
  return counts;
}

// One finding per check whose findings were not all kept.
void ReportDropped(CheckState& state) {
  for (std::size_t slot = 0; slot < CheckCount; ++slot) {
    if (state.Dropped[slot] == 0) continue;
    const auto check = static_cast<CheckId>(slot);
    Finding& finding = state.Findings.emplace_back();
    finding.Check = check;
    finding.Level = CheckSeverity(check);
    finding.Message = OmittedText(state.Dropped[slot]);
    finding.Omitted = state.Dropped[slot];
    finding.OmittedOfEntries = CountByEntry(state.DroppedEntries[slot]);
    finding.OmittedOfArchive = state.DroppedOfArchive[slot];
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

std::vector<Finding> CheckArchive(const zipdir::Archive& archive, CheckWatcher watcher,
                                  const CheckSettings& settings) {
  CheckState state{archive, watcher, settings};
  state.Central.Source = state.Local.Source = archive.Source.get();
  state.Central.Watcher = state.Local.Watcher = &state.Watcher;
  state.Bounds = FindBounds(archive);
  state.GatherLocalReads = archive.Source->WantsGatheredReads();
  std::optional<PypiBeside> pypi;
  if (settings.Pypi) pypi.emplace(archive, watcher, state.Bounds.FileSize);
  try {
    CheckArchiveEnds(state);
    CheckZip64Records(state);
    FindDisks(state);
    WalkDirectory(state);
    ReportSplitArchive(state);
    CheckEntryCount(state);
    CheckDirectoryBounds(state);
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

std::vector<Finding> CheckUnopenedArchive(const zipdir::Archive& archive, CheckWatcher watcher,
                                          const CheckSettings& settings) {
  CheckState state{archive, watcher, settings};
  state.Central.Source = state.Local.Source = archive.Source.get();
  state.Central.Watcher = state.Local.Watcher = &state.Watcher;
  state.Bounds.FileSize = archive.Size;
  try {
    CheckMissingEndRecord(state);
    if (settings.Pypi) CheckPypiRules(state);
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
