/*
 * Walks an archive's local headers for the screens: start once, fetch entries until false, then
 * finish, which ends the run.
 */
#include "frame/screen_walk.h"

#include "console/console.h"
#include "frame/check_report.h"

namespace frame {

void StartScreenWalk(ScreenRun& run, ScreenWalk& walk) {
  if (run.Options.Check) walk.Opened = OpenNamedArchive(run);
  // The watcher returns true to go on, hence the negation.
  walk.Walk.Watcher = zipdir::WalkWatcher{[](void*) { return !console::BreakIsPending(); }, nullptr};
  zipdir::StartLocalWalk(walk.Walk, *run.Archive.Source);
}

bool NextWalkedEntry(ScreenWalk& walk, zipdir::EntryRecord& entry) {
  if (!zipdir::NextLocalEntry(walk.Walk, walk.Walked)) return false;
  zipdir::MakeWalkRecord(walk.Walked, entry);
  return true;
}

void FinishScreenWalk(ScreenRun& run, ScreenWalk& walk) {
  if (run.Options.Check) {
    run.Findings = RunChecksAfter(run.Archive, walk.Opened, run.Options);
    ShowAllFindings(run.Findings);
  }
  // This call does not return, so the findings must be shown before it.
  FinishWalkRun(run, zipdir::WalkEndLine(walk.Walk), zipdir::WalkStatus(walk.Walk));
}

}  // namespace frame
