// The start of both programs: the command line read, then --help, --version,
// a misuse, the run of --json, or the screens.
#pragma once

#include "frame/program_frame.h"
#include "frame/viewer.h"

namespace frame {

// A run of --list: its archives' rows on standard output, without the
// console; returns the exit status.
using ListRun = int (*)(const RunOptions& options);

// Reads the command line (frame/command_line.h): --help and --version are
// written and end the run with 0, a misuse ends it with 64, a list that
// cannot be read with 66; --json runs without the console
// (frame/json_run.h), and so does --list, through list (the listing
// viewer's; the command line refuses --list to the detail viewer); otherwise
// the screens run sequence for each archive (RunScreens). Returns the exit
// status for main.
int RunMainSequence(Viewer viewer, int argc, const char* const* argv, MainSequence sequence,
                    ListRun list = nullptr);

}  // namespace frame
