// The listing viewer's main sequence and its walk over the central directory.
#include "velnor/listing_viewer.h"

#include "console/console.h"
#include "frame/check_report.h"
#include "frame/program_frame.h"
#include "frame/summary_screen.h"
#include "velnor/listing_table.h"
#include "zipdir/archive_opening.h"
#include "zipdir/central_directory.h"
#include "zipdir/zip_status.h"

namespace velnor {

zipdir::EntryRecord CurrentEntry;
zipdir::ListingRecord CurrentRow;
uint64_t EntryNumber = 0;

void RunListingViewer() {
  frame::ShowBanner();
  frame::AskArchiveName();
  const zipdir::ZipStatus status = zipdir::OpenArchive();
  if (status != zipdir::StatusOk) frame::FinishRun(status);
  // The listing viewer never offers or reads the archive comment.
  frame::ShowSummary();
  frame::WaitForKey();
  ListEntries();
}

void ListEntries() {
  console::ClearScreen();
  ShowListingHeader();
  // The walk's count comes from the end record (the Zip64 one when in
  // effect), not from the directory itself: a count larger than the directory
  // meets the end record's signature and stops with status 1. No key is read
  // between rows.
  const uint64_t bound = zipdir::Location.DirectoryEntries;
  for (EntryNumber = 1; EntryNumber <= bound; ++EntryNumber) {
    const zipdir::ZipStatus status = zipdir::ReadNextEntry(CurrentEntry);
    if (status != zipdir::StatusOk) FinishListing(status);
    ShowListingRow(CurrentEntry, CurrentRow);
  }
  ShowClosingRule();
  FinishListing(zipdir::StatusOk);
}

void FinishListing(zipdir::ZipStatus status) {
  // The checks read the archive after the listing, through their own
  // windows, and their findings stand before the line that ends the run.
  if (frame::CheckRequested) {
    frame::RunChecks();
    frame::ShowAllFindings();
  }
  frame::FinishRun(status);
}

}  // namespace velnor
