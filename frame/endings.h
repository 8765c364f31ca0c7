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

}  // namespace frame
