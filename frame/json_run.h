// One archive's records in a run of --json: its directory as JSON Lines,
// without the console. (The run itself, of one archive or several, is
// frame/json_jobs.h.)
#pragma once

#include <string>

#include "checks/archive_checks.h"
#include "frame/json_output.h"
#include "zipdir/archive.h"

namespace frame {

// How the checks of --check run beside one archive's records.
enum class ChecksPlace {
  None,    // no --check
  Beside,  // on a thread of their own while the entries are written
  After,   // after the entries, on the thread that wrote them
};

// Opens the archive named name as archive (whose buffers it keeps, so that a
// thread reading archive after archive allocates them once), finds its end
// records, writes the archive
// record, an entry record per central header, the findings of its checks
// and the end record into out, and returns the exit status: the listing
// viewer's for both programs (0, 1, 2, 3, 65, or the I/O error number). An
// I/O stop in the reader still ends the records with the archive record (as
// far as it was read) and an end record, and its message is appended to
// errors, for standard error. A failed write of out is the I/O stop under
// JsonWriteRoutine, which the caller takes. With walk (--walk), the entry
// records are those of the walk of local headers (frame/walk_records.h
// tells of its end), with or without an end record.
int WriteArchiveRecords(JsonWriter& out, zipdir::Archive& archive, const std::string& name, ChecksPlace checks,
                        std::string& errors, bool walk = false, checks::CheckRules rules = {});

}  // namespace frame
