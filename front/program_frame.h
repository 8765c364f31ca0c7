// The frame around both viewers: banner, pauses, the archive prompt and its open
// test, FinishRun, and the one place where every ending of a run is handled.
#pragma once

#include <string>

#include "zipdir/zip_status.h"

namespace front {

enum class Viewer { Detail, Listing };

// Which viewer this process is; set once at start-up by RunMainSequence.
extern Viewer CurrentViewer;
// The archive name exactly as typed.
extern std::string ArchiveName;
// Listing viewer: the open test succeeded.
extern bool ArchiveIsOpen;

// Runs mainSequence with the console started, and handles every ending: the
// FinishRun, Esc and break-key ends (RunEnd), and the I/O stop (zipdir::IoStop),
// whose message goes to standard error after the console's pending output.
// Restores the terminal and returns the exit status for main.
int RunMainSequence(Viewer viewer, void (*mainSequence)());

void ShowBanner();
// The pause between screens; returns only for a key other than Esc.
void WaitForKey();
// Prompts, reads ArchiveName, and proves the file opens; FinishRun(3) otherwise.
void AskArchiveName();
// Prints the message for status, closes the archive where due, ends the run.
[[noreturn]] void FinishRun(zipdir::ZipStatus status);

}  // namespace front
