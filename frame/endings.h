// The endings of a run that both the screens and --json share: the message
// for each outcome, the I/O stop's report, the writes to the standard
// streams, and the exit status of a run of several archives.
#pragma once

#include <string>
#include <string_view>

#include "frame/viewer.h"
#include "zipdir/io_stop.h"
#include "zipdir/zip_status.h"

namespace frame {

// The message FinishRun prints for status in viewer.
std::string_view OutcomeMessage(zipdir::ZipStatus status, Viewer viewer);

// Writes all of text to descriptor, whatever short writes and signals do: 0,
// or the error number of the write that failed.
int WriteWhole(int descriptor, std::string_view text);
void WriteToStandardError(std::string_view text);
// The I/O stop's message: "Runtime error NNN at Routine." and lineEnd.
std::string IoStopMessage(const zipdir::IoStop& stop, std::string_view lineEnd);

// The exit status of a run of several archives: that of the first archive,
// in the order named, that did not end with success, else the status of
// success. A run of one archive ends with that archive's status.
struct RunStatus {
  int Status;           // the status of success until an archive fails
  bool Failed = false;  // an archive did not end with success
};
void NoteArchiveEnd(RunStatus& run, int exitStatus, bool succeeded);

// The end of a run whose output has no reader left (EPIPE): at once, without
// a word, the terminal restored, as a writer killed by SIGPIPE ends, so that
// a shell sees status 141, as of unzip or cat before head.
inline constexpr int ClosedPipeStatus = 128 + 13;
[[noreturn]] void EndByClosedPipe();
// WriteWhole to standard output, where a closed pipe ends the run so.
int WriteStandardOutput(std::string_view text);

// Why an archive that is not missing did not open, in the system's words:
// "Permission denied", "Is a directory", "not a regular file" (a FIFO, a
// device, a socket), or the system's text of another error number. Empty for
// 0 and for a missing file (ENOENT), whose message says it.
std::string OpenFailureReason(int error);
// The same for every error number, ENOENT's "No such file or directory"
// included: the reason a record of --json gives.
std::string OpenErrorText(int error);

}  // namespace frame
