// The main sequence of --json: open, end records, archive record, the walk
// with one entry record per central header, end record. Every fact a record
// holds is read before the record is begun, so an I/O stop of the reader
// always finds the output at the end of a whole record.
#include "frame/json_run.h"

#include <csignal>
#include <cstring>
#include <new>
#include <vector>

#include "frame/check_report.h"
#include "frame/checks_beside.h"
#include "frame/json_findings.h"
#include "frame/json_output.h"
#include "frame/json_records.h"
#include "frame/program_frame.h"
#include "zipdir/archive_checks.h"
#include "zipdir/archive_comment.h"
#include "zipdir/archive_file.h"
#include "zipdir/archive_opening.h"
#include "zipdir/central_directory.h"

namespace frame {

namespace {

constexpr const char* Routine = "RunJsonListing";

zipdir::EntryRecord JsonEntry;
std::vector<uint8_t> ArchiveComment;
// OpenArchive accepted the end record: the checks of --check can run.
bool ArchiveOpened = false;

// The archive record and the entries; returns the status the run ends with.
zipdir::ZipStatus WriteArchiveAndEntries(ArchiveFacts& facts, bool& archiveWritten, ChecksBeside& checks) {
  if (zipdir::OpenFile(zipdir::ArchiveFile, std::string(facts.Path)) != 0) {
    WriteArchiveJson(facts);
    archiveWritten = true;
    return zipdir::StatusCannotOpen;
  }
  facts.Size = zipdir::FileSize(zipdir::ArchiveFile, Routine);
  const zipdir::ZipStatus status = zipdir::OpenArchive();
  facts.EndRecordRead = zipdir::Location.EndRecordPosition >= 0;
  if (status == zipdir::StatusOk) {
    zipdir::ReadWholeArchiveComment(ArchiveComment);
    facts.Comment = std::string_view(reinterpret_cast<const char*>(ArchiveComment.data()), ArchiveComment.size());
  }
  WriteArchiveJson(facts);
  archiveWritten = true;
  if (status != zipdir::StatusOk) return status;
  ArchiveOpened = true;
  if (CheckRequested) checks.Start();
  // As on the screens, the count comes from the end record (the Zip64 one
  // when in effect), not from the directory itself.
  for (uint64_t index = 1; index <= zipdir::Location.DirectoryEntries; ++index) {
    const zipdir::ZipStatus entryStatus = zipdir::ReadNextEntry(JsonEntry);
    if (entryStatus != zipdir::StatusOk) return entryStatus;
    WriteEntryJson(index, JsonEntry, zipdir::LastEntryBytes);
  }
  return zipdir::StatusOk;
}

int ReportOutputStop(const zipdir::IoStop& stop) {
  DiscardJson();
  WriteToStandardError(IoStopMessage(stop, "\n"));
  return stop.ErrorNumber;
}

// The reader's I/O stop: the records end as far as they got, then the end
// record tells of the stop; its message also goes to standard error.
int EndAfterIoStop(const zipdir::IoStop& stop, const ArchiveFacts& facts, bool archiveWritten) {
  if (stop.Routine != nullptr && std::strcmp(stop.Routine, JsonWriteRoutine) == 0) return ReportOutputStop(stop);
  try {
    if (!archiveWritten) WriteArchiveJson(facts);
    WriteEndJson(zipdir::StatusOk, &stop);
    FlushJson();
  } catch (const zipdir::IoStop& output) {
    return ReportOutputStop(output);
  }
  WriteToStandardError(IoStopMessage(stop, "\n"));
  return stop.ErrorNumber;
}

}  // namespace

int RunJsonListing(const std::string& archive) {
  ArchiveName = archive;
  // A closed output pipe is error 32, as on the console, not the end by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  ArchiveFacts facts;
  facts.Path = ArchiveName;
  bool archiveWritten = false;
  // The checks of --check run while the entries are written; a run that
  // stops on an I/O stop or a full heap stops them and writes no findings.
  ChecksBeside checks;
  try {
    const zipdir::ZipStatus status = WriteArchiveAndEntries(facts, archiveWritten, checks);
    // The findings of --check stand between the entries and the end record;
    // a run that would succeed and has an error finding ends with 65.
    if (CheckRequested && ArchiveOpened) {
      Findings = checks.Take();
      WriteFindingsJson(Findings);
    }
    WriteEndJson(status, nullptr);
    FlushJson();
    zipdir::CloseFile(zipdir::ArchiveFile);
    if (status == zipdir::StatusOk && CheckRequested && CheckFoundError()) return CheckErrorStatus;
    return status;
  } catch (const zipdir::IoStop& stop) {
    return EndAfterIoStop(stop, facts, archiveWritten);
  } catch (const std::bad_alloc&) {
    return EndAfterIoStop(zipdir::IoStop{zipdir::HeapExhaustedError, Routine}, facts, archiveWritten);
  }
}

}  // namespace frame
