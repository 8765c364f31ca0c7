// The main sequence of --json: open, end records, archive record, the walk
// with one entry record per central header, findings, end record. Every fact
// a record holds is read before the record is begun, so an I/O stop of the
// reader always finds the output at the end of a whole record.
#include "frame/json_run.h"

#include <cstring>
#include <new>
#include <vector>

#include "checks/archive_checks.h"
#include "frame/check_report.h"
#include "frame/checks_beside.h"
#include "frame/endings.h"
#include "frame/entry_selection.h"
#include "frame/json_findings.h"
#include "frame/json_records.h"
#include "frame/remote_archives.h"
#include "zipdir/archive_comment.h"
#include "zipdir/archive_opening.h"
#include "zipdir/central_directory.h"
#include "zipdir/http_ranges.h"
#include "zipdir/local_walk.h"
#include "zipdir/named_source.h"

namespace frame {

namespace {

constexpr const char* Routine = "RunJsonListing";

bool IsOutputStop(const zipdir::IoStop& stop) {
  return stop.Routine != nullptr && std::strcmp(stop.Routine, JsonWriteRoutine) == 0;
}

// One archive's records as they are written, and what the run found so far.
struct ArchiveRecords {
  JsonWriter& Out;
  ArchiveFacts Facts;
  zipdir::Archive& Archive;
  const RunOptions& Options;
  zipdir::NamedSource Opened;
  std::vector<uint8_t> Comment;
  bool ArchiveWritten = false;
  bool Accepted = false;  // OpenArchive accepted the end record: the checks can run
  RemoteFacts Remote{};
  int OpenError = 0;       // the open of the file failed with this error number
  ListingTotals Totals{};  // of the entries whose records were written
};

// What the end record tells of the server's file the archive is or lies in.
const RemoteFacts* RemoteOf(ArchiveRecords& run) {
  const zipdir::UrlSource* remote = run.Opened.Remote.get();
  if (remote == nullptr) return nullptr;
  const zipdir::FetchCounts counts = zipdir::CountsOf(*remote);
  run.Remote.IsRemote = true;
  run.Remote.Requests = counts.Requests;
  run.Remote.BytesFetched = counts.BytesFetched;
  run.Remote.Insecure = IsInsecure(run.Options, remote);
  return &run.Remote;
}

// The archive record of a name that did not open, and the status it ends with.
zipdir::ZipStatus WriteUnopened(ArchiveRecords& run) {
  zipdir::ReuseArchive(run.Archive, nullptr);
  WriteArchiveJson(run.Out, run.Facts, run.Archive);
  run.ArchiveWritten = true;
  switch (run.Opened.Outcome) {
    case zipdir::NamedOutcome::Unavailable:
      run.Remote.Message = UnavailableMessage(run.Opened.Fetch);
      return zipdir::StatusUnavailable;
    case zipdir::NamedOutcome::CompressedMember:
      return zipdir::StatusCompressedMember;
    default:
      run.OpenError = run.Opened.Error;
      return zipdir::StatusCannotOpen;
  }
}

// Whether the name opened: its source holds bytes to read.
bool SourceOpened(const ArchiveRecords& run) { return run.Opened.Outcome == zipdir::NamedOutcome::Opened; }

// The source opened, its end records found, the archive record written;
// returns OpenArchive's status (or that of a name that did not open).
zipdir::ZipStatus WriteArchiveRecord(ArchiveRecords& run) {
  run.Facts.WithDirectory = run.Options.Totals;
  if (!SourceOpened(run)) return WriteUnopened(run);
  zipdir::ReuseArchive(run.Archive, run.Opened.Source);
  if (run.Opened.OuterPosition >= 0) run.Facts.OuterPosition = run.Opened.OuterPosition;
  run.Facts.Size = run.Archive.Source->Size(Routine);
  const zipdir::ZipStatus status = zipdir::OpenArchive(run.Archive);
  run.Facts.EndRecordRead = run.Archive.Location.EndRecordPosition >= 0;
  run.Facts.DirectoryResolved = status == zipdir::StatusOk;
  if (status == zipdir::StatusOk) {
    zipdir::ReadWholeArchiveComment(run.Archive, run.Comment);
    run.Facts.Comment = std::string_view(reinterpret_cast<const char*>(run.Comment.data()), run.Comment.size());
  }
  WriteArchiveJson(run.Out, run.Facts, run.Archive);
  run.ArchiveWritten = true;
  run.Accepted = status == zipdir::StatusOk;
  return status;
}

// The archive record and the entries; returns the status the run ends with.
zipdir::ZipStatus WriteArchiveAndEntries(ArchiveRecords& run, ChecksPlace checksPlace, ChecksBeside& checks) {
  const zipdir::ZipStatus status = WriteArchiveRecord(run);
  if (status != zipdir::StatusOk) return status;
  if (checksPlace == ChecksPlace::Beside) checks.Start(run.Archive, CheckSettingsOf(run.Options));
  // As on the screens, the count comes from the end record (the Zip64 one
  // when in effect), not from the directory itself.
  // The entries of --include and --exclude alone get records, under their
  // indices in the directory.
  // The sums are kept only where the end record gives them.
  const bool everyEntry = SelectsEveryEntry(run.Options);
  const bool withTotals = run.Options.Totals;
  zipdir::EntryRecord entry;
  for (uint64_t index = 1; index <= run.Archive.Directory.Entries; ++index) {
    const zipdir::ZipStatus entryStatus = zipdir::ReadNextEntry(run.Archive, entry);
    if (entryStatus != zipdir::StatusOk) return entryStatus;
    if (!everyEntry && !IsSelected(run.Options, entry, run.Archive)) continue;
    WriteEntryJson(run.Out, index, entry, run.Archive);
    if (withTotals) AddToTotals(run.Totals, entry);
  }
  return zipdir::StatusOk;
}

// The end record's facts beyond the outcome: the message of a fetch that
// failed takes the place of the status's own.
EndFacts EndFactsOf(ArchiveRecords& run, const zipdir::IoStop* stop) {
  EndFacts facts;
  facts.Stop = stop;
  facts.OpenError = run.OpenError;
  facts.Totals = run.Options.Totals ? &run.Totals : nullptr;
  facts.Remote = RemoteOf(run);
  facts.Message = run.Remote.Message;
  return facts;
}

// The entry records of the walk of local headers, which needs no end record;
// walk holds how it ended.
void WriteWalkedEntries(ArchiveRecords& run, zipdir::LocalWalk& walk) {
  zipdir::StartLocalWalk(walk, *run.Archive.Source);
  zipdir::WalkedEntry walked;
  zipdir::EntryRecord entry;
  zipdir::CentralEntry local;
  while (zipdir::NextLocalEntry(walk, walked)) {
    zipdir::MakeWalkRecord(walked, entry);
    zipdir::MakeWalkCentral(walked, local);
    WriteWalkedEntryJson(run.Out, walked.Number, entry, local, walked.DataEnd);
  }
}

// The run of --walk: the archive record, the walk's entries, the findings
// of --check, and the end record that says where the walk ended.
int WriteWalkRecords(ArchiveRecords& run, ChecksPlace checksPlace) {
  const zipdir::ZipStatus opened = WriteArchiveRecord(run);
  if (!SourceOpened(run)) {
    WriteEndJson(run.Out, opened, EndFactsOf(run, nullptr));
    return opened;
  }
  zipdir::LocalWalk walk;
  WriteWalkedEntries(run, walk);
  Findings findings;
  if (checksPlace != ChecksPlace::None) {
    findings = CheckOpenedOrNot(run.Archive, opened, {}, CheckSettingsOf(run.Options));
    WriteFindingsJson(run.Out, findings);
  }
  const int status = StatusAfterChecks(zipdir::WalkStatus(walk), checksPlace != ChecksPlace::None, findings,
                                       run.Options.FailOn);
  WriteWalkEndJson(run.Out, walk, status);
  return status;
}

// The reader's I/O stop: the records end as far as they got, then the end
// record tells of the stop; its message also goes to standard error. A stop
// of the output itself goes on to the caller.
int EndAfterIoStop(ArchiveRecords& run, const zipdir::IoStop& stop, std::string& errors) {
  if (IsOutputStop(stop)) throw stop;
  if (!run.ArchiveWritten) WriteArchiveJson(run.Out, run.Facts, run.Archive);
  // A read that a failed fetch stopped: the archive could not be fetched.
  if (const auto failure = FetchFailureBehind(stop, run.Opened.Remote.get())) {
    run.Remote.Message = UnavailableMessage(*failure);
    WriteEndJson(run.Out, zipdir::StatusUnavailable, EndFactsOf(run, nullptr));
    errors += run.Remote.Message + "\n";
    return zipdir::StatusUnavailable;
  }
  WriteEndJson(run.Out, zipdir::StatusOk, EndFactsOf(run, &stop));
  errors += IoStopMessage(stop, "\n");
  return stop.ErrorNumber;
}

int WriteOpenedRecords(JsonWriter& out, zipdir::Archive& archive, const std::string& name, zipdir::NamedSource opened,
                       const RunOptions& options, ChecksPlace checksPlace, int depth, std::string& errors);

// --check --recurse: the stored members of run's archive that are archives,
// each with its own records after the archive's; the status of the first
// that does not end with success, else 0.
int WriteNestedRecords(ArchiveRecords& run, const Findings& findings, ChecksPlace checksPlace, int depth,
                       std::string& errors) {
  std::vector<NestedArchive> nested =
      NestedArchives(run.Archive, run.Facts.Path, findings, run.Opened.Remote, depth);
  RunStatus status{0};
  for (NestedArchive& inner : nested) {
    zipdir::Archive archive;
    const int innerStatus = WriteOpenedRecords(run.Out, archive, inner.Name, std::move(inner.Opened), run.Options,
                                               checksPlace, inner.Depth, errors);
    NoteArchiveEnd(status, innerStatus, innerStatus == 0);
  }
  return status.Status;
}

// The findings of --check of an archive, once its entries are written: those
// of the checks beside them, or of a run after them (an archive without an
// end record included, whose local headers the checks walk).
Findings TakeFindings(ArchiveRecords& run, zipdir::ZipStatus status, ChecksPlace checksPlace, ChecksBeside& checks) {
  if (checksPlace == ChecksPlace::Beside && run.Accepted) return checks.Take();
  if (checksPlace == ChecksPlace::None || !SourceOpened(run)) return {};
  return CheckOpenedOrNot(run.Archive, status, {}, CheckSettingsOf(run.Options));
}

int WriteOpenedRecords(JsonWriter& out, zipdir::Archive& archive, const std::string& name, zipdir::NamedSource opened,
                       const RunOptions& options, ChecksPlace checksPlace, int depth, std::string& errors) {
  const std::string shown = zipdir::ShownUrl(name);
  ArchiveRecords run{out, {}, archive, options, std::move(opened), {}, false, false, {}};
  run.Facts.Path = shown;
  // The checks of --check beside the entries; a run that stops on an I/O stop
  // or a full heap stops them and writes no findings.
  ChecksBeside checks;
  Findings findings;
  int exitStatus = 0;
  try {
    if (options.Walk) return WriteWalkRecords(run, checksPlace);
    const zipdir::ZipStatus status = WriteArchiveAndEntries(run, checksPlace, checks);
    // The findings of --check stand between the entries and the end record;
    // a run that would succeed (or lacks only its end record) and has an
    // error finding (or one of the severity --fail-on names) ends with 65,
    // which the end record says.
    findings = TakeFindings(run, status, checksPlace, checks);
    const bool checked = checksPlace != ChecksPlace::None && (run.Accepted || !findings.empty());
    CheckVerdict verdict{};
    if (checked) {
      WriteFindingsJson(out, findings);
      verdict = JudgeFindings(findings, options.FailOn);
    }
    // A fetch that failed under the checks, or under a read that returned its error.
    if (status == zipdir::StatusUnavailable && run.Remote.Message.empty()) {
      if (const auto failure = FetchFailureBehind(zipdir::IoStop{status, Routine}, run.Opened.Remote.get())) {
        run.Remote.Message = UnavailableMessage(*failure);
      }
    }
    EndFacts facts = EndFactsOf(run, nullptr);
    if (checked) facts.Verdict = &verdict;
    // A file without an end record that begins with a local header: --walk
    // lists what it holds.
    if (status == zipdir::StatusBadSignature && SourceOpened(run) &&
        zipdir::StartsWithLocalHeader(*run.Archive.Source)) {
      facts.Hint = "--walk";
    }
    WriteEndJson(out, status, facts);
    exitStatus = StatusAfterChecks(status, checked, findings, options.FailOn);
  } catch (const zipdir::IoStop& stop) {
    return EndAfterIoStop(run, stop, errors);
  } catch (const std::bad_alloc&) {
    return EndAfterIoStop(run, zipdir::IoStop{zipdir::HeapExhaustedError, Routine, true}, errors);
  }
  // After the archive's end record, the archives in it: a failed read while
  // they are found ends only their part, its message on standard error.
  if (options.Recurse && !findings.empty()) {
    int nested = 0;
    try {
      nested = WriteNestedRecords(run, findings, checksPlace, depth, errors);
    } catch (const zipdir::IoStop& stop) {
      if (IsOutputStop(stop)) throw;
      errors += IoStopMessage(stop, "\n");
      nested = stop.ErrorNumber;
    }
    if (exitStatus == 0) exitStatus = nested;
  }
  return exitStatus;
}

}  // namespace

int WriteArchiveRecords(JsonWriter& out, zipdir::Archive& archive, const std::string& name,
                        const RunOptions& options, ChecksPlace checksPlace, std::string& errors) {
  zipdir::NamedSourceOptions open;
  open.Http = HttpOptionsFor(options);
  zipdir::NamedSource opened;
  try {
    opened = zipdir::OpenNamedSource(name, open);
  } catch (const zipdir::IoStop& stop) {
    // A read of an archive the member lies in failed: its records tell so.
    ArchiveRecords run{out, {}, archive, options, {}, {}, false, false, {}};
    const std::string shown = zipdir::ShownUrl(name);
    run.Facts.Path = shown;
    return EndAfterIoStop(run, stop, errors);
  }
  return WriteOpenedRecords(out, archive, name, std::move(opened), options, checksPlace, 0, errors);
}

}  // namespace frame
