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

// The archive record and the entries; returns the status the run ends with.
zipdir::ZipStatus WriteArchiveAndEntries(ArchiveRecords& run, ChecksPlace checksPlace, ChecksBeside& checks,
                                         const checks::CheckSettings& settings) {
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
  if (status != zipdir::StatusOk) return status;
  run.Opened = true;
  if (checksPlace == ChecksPlace::Beside) checks.Start(run.Archive, settings);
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
                        const RunOptions& options, std::string& errors) {
  ArchiveRecords run{out, {}, archive, {}, false, false};
  run.Facts.Path = name;
  // The checks of --check beside the entries; a run that stops on an I/O stop
  // or a full heap stops them and writes no findings.
  ChecksBeside checks;
  try {
    const zipdir::ZipStatus status = WriteArchiveAndEntries(run, checksPlace, checks, options.Checks);
    // The findings of --check stand between the entries and the end record;
    // a run that would succeed and has an error finding (or one of the
    // severity --fail-on names) ends with 65, which the end record says.
    if (checksPlace == ChecksPlace::None || !run.Opened) {
      WriteEndJson(out, status, nullptr);
      return status;
    }
    const Findings findings = checksPlace == ChecksPlace::Beside
                                  ? checks.Take()
                                  : checks::CheckArchive(run.Archive, {}, options.Checks);
    WriteFindingsJson(out, findings);
    const CheckVerdict verdict = JudgeFindings(findings, options.FailOn);
    WriteEndJson(out, status, nullptr, &verdict);
    if (status == zipdir::StatusOk && verdict.Failing > 0) return CheckErrorStatus;
    return status;
  } catch (const zipdir::IoStop& stop) {
    return EndAfterIoStop(run, stop, errors);
  } catch (const std::bad_alloc&) {
    return EndAfterIoStop(run, zipdir::IoStop{zipdir::HeapExhaustedError, Routine, true}, errors);
  }
}

}  // namespace frame
