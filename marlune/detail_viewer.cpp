#include "marlune/detail_viewer.h"

#include "frame/check_report.h"
#include "frame/program_frame.h"
#include "frame/summary_screen.h"
#include "marlune/comment_offer.h"
#include "marlune/entry_details.h"
#include "zipdir/archive_opening.h"
#include "zipdir/central_directory.h"
#include "zipdir/zip_status.h"

namespace marlune {

zipdir::EntryRecord CurrentEntry;
uint64_t EntryNumber = 0;

void RunDetailViewer() {
  frame::ShowBanner();
  frame::AskArchiveName();
  zipdir::ZipStatus status = zipdir::OpenArchive();
  if (status != zipdir::StatusOk) frame::FinishRun(status);
  // With --check, the checks run before the summary, which shows the
  // archive's findings; each entry's screen shows its own.
  if (frame::CheckRequested) frame::RunChecks();
  frame::ShowSummary();
  if (frame::CheckRequested) frame::ShowArchiveFindings();
  if (zipdir::EndRec.CommentLength != 0) OfferArchiveComment();
  frame::WaitForKey();
  WalkEntries();
}

void WalkEntries() {
  // The walk's count comes from the end record (the Zip64 one when in
  // effect), not from the directory itself: a count larger than the directory
  // meets the end record's signature and stops with status 1.
  const uint64_t bound = zipdir::Location.DirectoryEntries;
  for (EntryNumber = 1; EntryNumber <= bound; ++EntryNumber) {
    const zipdir::ZipStatus status = zipdir::ReadNextEntry(CurrentEntry);
    if (status != zipdir::StatusOk) frame::FinishRun(status);
    ShowEntryDetails(CurrentEntry);
    if (frame::CheckRequested) frame::ShowEntryFindings(EntryNumber);
    frame::WaitForKey();
  }
  frame::FinishRun(zipdir::StatusOk);
}

}  // namespace marlune
