#include "marlune/detail_viewer.h"

#include <vector>

#include "frame/check_report.h"
#include "frame/entry_selection.h"
#include "frame/listing_totals.h"
#include "frame/program_frame.h"
#include "frame/screen_walk.h"
#include "frame/summary_screen.h"
#include "marlune/comment_offer.h"
#include "marlune/entry_details.h"
#include "zipdir/central_directory.h"
#include "zipdir/zip_status.h"

namespace marlune {

zipdir::EntryRecord CurrentEntry;
uint64_t EntryNumber = 0;

void RunDetailViewer(frame::ScreenRun& run) {
  frame::ShowBanner(run);
  frame::AskArchiveName(run);
  if (run.Options.Walk) WalkLocalEntries(run);
  zipdir::ZipStatus status = frame::OpenNamedArchive(run);
  if (status != zipdir::StatusOk) frame::FinishRun(run, status);
  // With --check, the checks run before the summary, which shows the
  // archive's findings and those of the entries that --include and
  // --exclude leave without a screen; each shown entry's screen shows its
  // own.
  if (run.Options.Check) {
    run.Findings = frame::RunChecks(run.Archive, run.Options);
    std::vector<bool> listed;
    if (!frame::SelectsEveryEntry(run.Options)) listed = frame::SelectedEntries(run.Archive, run.Options);
    frame::ShowSummary(run.ArchiveName, run.Archive, frame::PlaceOf(run));
    frame::ShowArchiveFindings(run.Findings, listed.empty() ? nullptr : &listed);
  } else {
    frame::ShowSummary(run.ArchiveName, run.Archive, frame::PlaceOf(run));
  }
  // With --no-pause no key is read: the comment question is answered yes.
  if (run.Archive.EndRec.CommentLength != 0) OfferArchiveComment(run.Archive, run.Options.NoPause);
  frame::WaitForKey(run);
  WalkEntries(run);
}

void WalkEntries(frame::ScreenRun& run) {
  // The walk's count comes from the end record (the Zip64 one when in
  // effect), not from the directory itself: a count larger than the directory
  // meets the end record's signature and stops with status 1. An entry that
  // --include and --exclude leave out is read and passed over: no screen, no
  // pause.
  const uint64_t bound = run.Archive.Directory.Entries;
  const bool everyEntry = frame::SelectsEveryEntry(run.Options);
  const bool withTotals = frame::ShowsTotals(run.Options);
  frame::ListingTotals totals;
  for (EntryNumber = 1; EntryNumber <= bound; ++EntryNumber) {
    const zipdir::ZipStatus status = zipdir::ReadNextEntry(run.Archive, CurrentEntry);
    if (status != zipdir::StatusOk) frame::FinishRun(run, status);
    if (!everyEntry && !frame::IsSelected(run.Options, CurrentEntry, run.Archive)) continue;
    if (withTotals) frame::AddToTotals(totals, CurrentEntry);
    ShowEntryDetails(EntryHeading{run.ArchiveName, EntryNumber, bound}, CurrentEntry);
    if (run.Options.Check) frame::ShowEntryFindings(run.Findings, EntryNumber);
    frame::WaitForKey(run);
  }
  if (withTotals) ShowTotalsLine(totals);
  frame::FinishRun(run, zipdir::StatusOk);
}

void WalkLocalEntries(frame::ScreenRun& run) {
  // No summary screen (that is the end record's) and no count: the walk
  // knows how many entries it met only at its end.
  frame::ScreenWalk walk;
  frame::StartScreenWalk(run, walk);
  while (frame::NextWalkedEntry(walk, CurrentEntry)) {
    EntryNumber = walk.Walked.Number;
    ShowEntryDetails(EntryHeading{run.ArchiveName, EntryNumber, 0, false}, CurrentEntry);
    frame::WaitForKey(run);
  }
  frame::FinishScreenWalk(run, walk);
}

}  // namespace marlune
