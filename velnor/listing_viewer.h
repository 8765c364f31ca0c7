// The listing viewer's main sequence and its walk: the whole central directory
// as one table, a row per entry.
#pragma once

#include <cstdint>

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

// Banner, archive prompt, end record, summary, pause, then the listing. Never
// returns: the run ends in FinishRun, at a pause, or in the I/O stop.
[[noreturn]] void RunListingViewer();

// The table: header, one row per entry for entry 1 up to Location.DirectoryEntries, the
// closing rule; ends with FinishRun, with the first status other than 0 (no
// closing rule then) or with 0 after the last row.
[[noreturn]] void ListEntries();

// Ends the listing with status: with --check, the findings first.
[[noreturn]] void FinishListing(zipdir::ZipStatus status);

}  // namespace velnor
