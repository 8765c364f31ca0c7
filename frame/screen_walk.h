// --walk on the screens: the walk of local headers (zipdir/local_walk.h)
// that both viewers show, the listing viewer as its table and the detail
// viewer as its entry screens, and its end: the findings of --check, then
// the line that says where the walk ended and why.
#pragma once

#include "frame/program_frame.h"
#include "zipdir/local_walk.h"
#include "zipdir/records.h"

namespace frame {

// One archive's walk on the screens.
struct ScreenWalk {
  zipdir::LocalWalk Walk;
  zipdir::WalkedEntry Walked;
  // OpenArchive's status, for the checks of --check: the walk needs no end
  // record, the checks look for one.
  zipdir::ZipStatus Opened = zipdir::StatusOk;
};

// With --check, the end records found first (their scan watched as without
// --walk); then the walk started at the file's first local header, the
// break stopping it.
void StartScreenWalk(ScreenRun& run, ScreenWalk& walk);

// The next walked entry into entry, as the screens show it from its local
// header; false once the walk has ended.
bool NextWalkedEntry(ScreenWalk& walk, zipdir::EntryRecord& entry);

// With --check, the checks and all their findings; then the walk's last
// line and the run's end: status 0 when the walk reached the central
// directory, 1 when it did not.
[[noreturn]] void FinishScreenWalk(ScreenRun& run, ScreenWalk& walk);

}  // namespace frame
