// The detail viewer's main sequence and its walk over the central directory.
#pragma once

#include <cstdint>

#include "frame/program_frame.h"
#include "zipdir/records.h"

namespace marlune {

// The one entry record of the run; ReadNextEntry refills it for every entry.
extern zipdir::EntryRecord CurrentEntry;
// The 1-based number of the entry being read and shown. Wide enough for every
// count an end record can give, the Zip64 end record's 64-bit one included.
extern uint64_t EntryNumber;

// Banner (before the first archive), archive prompt, end record, summary,
// comment offer, pause, then the walk. Never returns: the archive's run ends
// in FinishRun, at a pause, or in the I/O stop.
[[noreturn]] void RunDetailViewer(frame::ScreenRun& run);

// One detail screen and one pause per entry, for entry 1 up to the directory's
// count (Directory.Entries);
// ends with FinishRun: the first status other than 0, or 0 after the last pause.
[[noreturn]] void WalkEntries(frame::ScreenRun& run);

// --walk: an entry screen per entry that the walk of local headers finds,
// front to back, each with its pause; then with --check all the findings,
// and the line that says where the walk ended.
[[noreturn]] void WalkLocalEntries(frame::ScreenRun& run);

}  // namespace marlune
