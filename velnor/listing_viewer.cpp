// The listing viewer's main sequence and its walk over the central directory.
#include "velnor/listing_viewer.h"

#include "console/console.h"
#include "frame/check_report.h"
#include "frame/entry_selection.h"
#include "frame/listing_totals.h"
#include "frame/program_frame.h"
#include "frame/screen_walk.h"
#include "frame/summary_screen.h"
#include "velnor/listing_table.h"
#include "zipdir/central_directory.h"
#include "zipdir/zip_status.h"

namespace velnor {

zipdir::EntryRecord CurrentEntry;
zipdir::ListingRecord CurrentRow;
uint64_t EntryNumber = 0;

void RunListingViewer(frame::ScreenRun& run) {
  frame::ShowBanner(run);
  frame::AskArchiveName(run);
  if (run.Options.Walk) ListWalkedEntries(run);
  const zipdir::ZipStatus status = frame::OpenNamedArchive(run);
  if (status != zipdir::StatusOk) frame::FinishRun(run, status);
  // The listing viewer never offers or reads the archive comment.
  frame::ShowSummary(run.ArchiveName, run.Archive, frame::PlaceOf(run));
  frame::WaitForKey(run);
  ListEntries(run);
}

void ListEntries(frame::ScreenRun& run) {
  console::ClearScreen();
  ShowListingHeader();
  // The walk's count comes from the end record (the Zip64 one when in
  // effect), not from the directory itself: a count larger than the directory
  // meets the end record's signature and stops with status 1. No key is read
  // between rows. Of --include and --exclude, only the entries they select
  // get a row; the walk reads every one.
  const uint64_t bound = run.Archive.Directory.Entries;
  // The sums are kept only where they are shown: the classic row loop stays
  // as lean as it was.
  const bool everyEntry = frame::SelectsEveryEntry(run.Options);
  const bool withTotals = frame::ShowsTotals(run.Options);
  frame::ListingTotals totals;
  for (EntryNumber = 1; EntryNumber <= bound; ++EntryNumber) {
    const zipdir::ZipStatus status = zipdir::ReadNextEntry(run.Archive, CurrentEntry);
    if (status != zipdir::StatusOk) FinishListing(run, status);
    if (!everyEntry && !frame::IsSelected(run.Options, CurrentEntry, run.Archive)) continue;
    ShowListingRow(CurrentEntry, CurrentRow);
    if (withTotals) frame::AddToTotals(totals, CurrentEntry);
  }
  ShowClosingRule();
  if (withTotals) ShowTotalsRow(totals);
  FinishListing(run, zipdir::StatusOk);
}

void ListWalkedEntries(frame::ScreenRun& run) {
  // The walk has no summary screen: that is the end record's.
  frame::ScreenWalk walk;
  frame::StartScreenWalk(run, walk);
  console::ClearScreen();
  ShowListingHeader();
  while (frame::NextWalkedEntry(walk, CurrentEntry)) {
    EntryNumber = walk.Walked.Number;
    ShowListingRow(CurrentEntry, CurrentRow);
  }
  ShowClosingRule();
  frame::FinishScreenWalk(run, walk);
}

void FinishListing(frame::ScreenRun& run, zipdir::ZipStatus status) {
  // The checks read the archive after the listing, through their own
  // windows, and their findings stand before the line that ends the run.
  if (run.Options.Check) {
    run.Findings = frame::RunChecks(run.Archive, run.Options);
    frame::ShowAllFindings(run.Findings);
  }
  frame::FinishRun(run, status);
}

}  // namespace velnor
