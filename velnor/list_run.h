// velnor --list: the listing for today. No banner, summary, pause or key read,
// and no console: the terminal's modes are left alone and standard input is
// not read. Each archive's rows go to standard output (velnor/list_rows.h),
// composed in one buffer that goes out when it fills and at the end; with
// several archives each has a block of its own, headed by its name, as unzip
// -l gives them. With --check the findings follow the rows, in the words of
// the screens. What ends an archive otherwise than with success (the
// messages of the screens, the reason a file did not open, the I/O stop's
// report) goes to standard error after the program's name and the archive's,
// and the next archive goes on.
#pragma once

#include "frame/run_options.h"

namespace velnor {

// Lists the archives of options; returns the exit status: that of the first
// archive, in the order named, that did not end with success (the statuses
// of the screens: 1, 2, 3, 65 or an I/O error number), else 0. A failed
// write of the output ends the run with its error number and report; a
// closed pipe ends it as a writer killed by SIGPIPE.
int RunPlainListing(const frame::RunOptions& options);

}  // namespace velnor
