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
#include "frame/json_findings.h"
#include "frame/json_records.h"
#include "zipdir/archive_comment.h"
#include "zipdir/archive_opening.h"
#include "zipdir/central_directory.h"
#include "zipdir/local_file.h"
#include "zipdir/local_walk.h"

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
  std::vector<uint8_t> Comment;
  bool ArchiveWritten = false;
  bool Opened = false;  // OpenArchive accepted the end record: the checks can run
};

// The file opened, its end records found, the archive record written;
// returns OpenArchive's status (or StatusCannotOpen).
zipdir::ZipStatus WriteArchiveRecord(ArchiveRecords& run) {
  std::unique_ptr<zipdir::ByteSource> source;
  const int error = zipdir::OpenLocalFile(std::string(run.Facts.Path), source);
  zipdir::ReuseArchive(run.Archive, std::move(source));
  if (error != 0) {
    WriteArchiveJson(run.Out, run.Facts, run.Archive);
    run.ArchiveWritten = true;
    return zipdir::StatusCannotOpen;
  }
  run.Facts.Size = run.Archive.Source->Size(Routine);
  const zipdir::ZipStatus status = zipdir::OpenArchive(run.Archive);
  run.Facts.EndRecordRead = run.Archive.Location.EndRecordPosition >= 0;
  if (status == zipdir::StatusOk) {
    zipdir::ReadWholeArchiveComment(run.Archive, run.Comment);
    run.Facts.Comment = std::string_view(reinterpret_cast<const char*>(run.Comment.data()), run.Comment.size());
  }
  WriteArchiveJson(run.Out, run.Facts, run.Archive);
  run.ArchiveWritten = true;
  run.Opened = status == zipdir::StatusOk;
  return status;
}

// The archive record and the entries; returns the status the run ends with.
zipdir::ZipStatus WriteArchiveAndEntries(ArchiveRecords& run, ChecksPlace checksPlace, ChecksBeside& checks,
                                         checks::CheckRules rules) {
  const zipdir::ZipStatus status = WriteArchiveRecord(run);
  if (status != zipdir::StatusOk) return status;
  if (checksPlace == ChecksPlace::Beside) checks.Start(run.Archive, rules);
  // As on the screens, the count comes from the end record (the Zip64 one
  // when in effect), not from the directory itself.
  zipdir::EntryRecord entry;
  for (uint64_t index = 1; index <= run.Archive.Directory.Entries; ++index) {
    const zipdir::ZipStatus entryStatus = zipdir::ReadNextEntry(run.Archive, entry);
    if (entryStatus != zipdir::StatusOk) return entryStatus;
    WriteEntryJson(run.Out, index, entry, run.Archive);
  }
  return zipdir::StatusOk;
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
int WriteWalkRecords(ArchiveRecords& run, ChecksPlace checksPlace, checks::CheckRules rules) {
  const zipdir::ZipStatus opened = WriteArchiveRecord(run);
  if (opened == zipdir::StatusCannotOpen) {
    WriteEndJson(run.Out, opened, nullptr);
    return opened;
  }
  zipdir::LocalWalk walk;
  WriteWalkedEntries(run, walk);
  Findings findings;
  if (checksPlace != ChecksPlace::None) {
    findings = CheckOpenedOrNot(run.Archive, opened, {}, rules);
    WriteFindingsJson(run.Out, findings);
  }
  const int status = StatusAfterChecks(zipdir::WalkStatus(walk), checksPlace != ChecksPlace::None, findings);
  WriteWalkEndJson(run.Out, walk, status);
  return status;
}

// The reader's I/O stop: the records end as far as they got, then the end
// record tells of the stop; its message also goes to standard error. A stop
// of the output itself goes on to the caller.
int EndAfterIoStop(ArchiveRecords& run, const zipdir::IoStop& stop, std::string& errors) {
  if (IsOutputStop(stop)) throw stop;
  if (!run.ArchiveWritten) WriteArchiveJson(run.Out, run.Facts, run.Archive);
  WriteEndJson(run.Out, zipdir::StatusOk, &stop);
  errors += IoStopMessage(stop, "\n");
  return stop.ErrorNumber;
}

}  // namespace

int WriteArchiveRecords(JsonWriter& out, zipdir::Archive& archive, const std::string& name, ChecksPlace checksPlace,
                        std::string& errors, bool walk, checks::CheckRules rules) {
  ArchiveRecords run{out, {}, archive, {}, false, false};
  run.Facts.Path = name;
  // The checks of --check beside the entries; a run that stops on an I/O stop
  // or a full heap stops them and writes no findings.
  ChecksBeside checks;
  try {
    if (walk) return WriteWalkRecords(run, checksPlace, rules);
    const zipdir::ZipStatus status = WriteArchiveAndEntries(run, checksPlace, checks, rules);
    // The findings of --check stand between the entries and the end record.
    Findings findings;
    if (checksPlace == ChecksPlace::Beside && run.Opened) {
      findings = checks.Take();
    } else if (checksPlace != ChecksPlace::None) {
      findings = CheckOpenedOrNot(run.Archive, status, {}, rules);
    }
    if (checksPlace != ChecksPlace::None && (run.Opened || !findings.empty())) WriteFindingsJson(out, findings);
    // A file without an end record that begins with a local header: --walk
    // lists what it holds.
    const bool hint = status == zipdir::StatusBadSignature && zipdir::StartsWithLocalHeader(*archive.Source);
    WriteEndJson(out, status, nullptr, hint ? "--walk" : "");
    return StatusAfterChecks(status, checksPlace != ChecksPlace::None, findings);
  } catch (const zipdir::IoStop& stop) {
    return EndAfterIoStop(run, stop, errors);
  } catch (const std::bad_alloc&) {
    return EndAfterIoStop(run, zipdir::IoStop{zipdir::HeapExhaustedError, Routine}, errors);
  }
}

}  // namespace frame
