// One archive's records in a run of --json: its directory as JSON Lines,
// without the console. (The run itself, of one archive or several, is
// frame/json_jobs.h.)
#pragma once

#include <string>

#include "checks/archive_checks.h"
#include "frame/json_output.h"
#include "frame/run_options.h"
#include "zipdir/archive.h"

namespace frame {

// How the checks of --check run beside one archive's records.
enum class ChecksPlace {
  None,    // no --check
  Beside,  // on a thread of their own while the entries are written
  After,   // after the entries, on the thread that wrote them
};

// Opens the archive named name (a file, a URL, OUTER!/MEMBER) as archive (whose buffers it keeps, so that a
// thread reading archive after archive allocates them once), finds its end
// records, writes the archive
// record, an entry record per central header, the findings of its checks
// and the end record into out (of the entries options selects, with its
// totals where it asks for them), and returns the exit status: the listing
// viewer's for both programs (0, 1, 2, 3, 65, 69, 81, or the I/O error
// number); with --check --recurse the stored members that are archives
// follow, each with its records, and count toward the status; the checks as
// options ask (--ignore, --fail-on). An
// I/O stop in the reader still ends the records with the archive record (as
// far as it was read) and an end record, and its message is appended to
// errors, for standard error. A failed write of out is the I/O stop under
// JsonWriteRoutine, which the caller takes. With --walk, the entry records
// are those of the walk of local headers, and the end record tells where it
// ended, with or without an end record in the file.
int WriteArchiveRecords(JsonWriter& out, zipdir::Archive& archive, const std::string& name,
                        const RunOptions& options, ChecksPlace checks, std::string& errors);

}  // namespace frame
