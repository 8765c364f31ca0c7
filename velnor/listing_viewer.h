// The listing viewer's main sequence and its walk: the whole central directory
// as one table, a row per entry.
#pragma once

#include <cstdint>

#include "frame/program_frame.h"
#include "zipdir/records.h"
#include "zipdir/zip_status.h"

namespace velnor {

// The one entry record of the run; ReadNextEntry refills it for every entry.
extern zipdir::EntryRecord CurrentEntry;
// The one listing row of the run, refilled from CurrentEntry for every row.
extern zipdir::ListingRecord CurrentRow;
// The 1-based number of the entry being listed. Wide enough for every count a
// Zip64 end record can give.
extern uint64_t EntryNumber;

// Banner (before the first archive), archive prompt, end record, summary,
// pause, then the listing. Never returns: the archive's run ends in
// FinishRun, at a pause, or in the I/O stop.
[[noreturn]] void RunListingViewer(frame::ScreenRun& run);

// The table: header, one row per entry for entry 1 up to Directory.Entries, the
// closing rule; ends with FinishRun, with the first status other than 0 (no
// closing rule then) or with 0 after the last row.
[[noreturn]] void ListEntries(frame::ScreenRun& run);

// --walk: the same table of the entries that the walk of local headers
// finds, front to back, with blanks where only a central header has the
// field; with --check the findings after the closing rule, then the line
// that says where the walk ended.
[[noreturn]] void ListWalkedEntries(frame::ScreenRun& run);

// Ends the listing with status: with --check, the findings first.
[[noreturn]] void FinishListing(frame::ScreenRun& run, zipdir::ZipStatus status);

}  // namespace velnor
