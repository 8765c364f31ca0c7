// The frame around both viewers: banner, pauses, the archive prompt and its open
// test, FinishRun, and the one place where every ending of a run is handled.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "zipdir/io_stop.h"
#include "zipdir/zip_status.h"

namespace frame {

enum class Viewer { Detail, Listing };

// Which viewer this process is; set once at start-up by RunMainSequence.
extern Viewer CurrentViewer;

// Where the two viewers differ, side by side: {detail viewer, listing viewer}.
template <typename T>
struct PerViewer {
  T Detail;
  T Listing;
  T For(Viewer viewer) const { return viewer == Viewer::Listing ? Listing : Detail; }
  T operator()() const { return For(CurrentViewer); }
};

// The archive name exactly as typed.
extern std::string ArchiveName;
// The most bytes ArchiveName holds, typed or named on the command line.
inline constexpr std::size_t ArchiveNameCapacity = 255;
// Listing viewer: the open test succeeded.
extern bool ArchiveIsOpen;

// The archive named on the command line, which AskArchiveName shows as if it
// were typed; empty when the name is to be typed at the prompt.
extern std::optional<std::string> NamedArchive;

// Reads the command line (frame/command_line.h): --help and --version are
// written and end the run with 0, a misuse ends it with 64; otherwise runs
// mainSequence with the console started, and handles every ending: the
// FinishRun, Esc and break-key ends (RunEnd), and the I/O stop (zipdir::IoStop),
// whose message goes to standard error after the console's pending output.
// Restores the terminal and returns the exit status for main.
int RunMainSequence(Viewer viewer, int argc, const char* const* argv, void (*mainSequence)());

// Writes all of text to descriptor, whatever short writes and signals do: 0,
// or the error number of the write that failed.
int WriteWhole(int descriptor, std::string_view text);
void WriteToStandardError(std::string_view text);
// The I/O stop's message: "Runtime error NNN at Routine." and lineEnd.
std::string IoStopMessage(const zipdir::IoStop& stop, std::string_view lineEnd);

void ShowBanner();
// The pause between screens; returns only for a key other than Esc.
void WaitForKey();
// Prompts, reads ArchiveName (or shows NamedArchive as if typed), and proves
// the file opens; FinishRun(3) otherwise.
void AskArchiveName();
// The message FinishRun prints for status in viewer.
std::string_view OutcomeMessage(zipdir::ZipStatus status, Viewer viewer);

// Prints the message for status, closes the archive where due, ends the run.
[[noreturn]] void FinishRun(zipdir::ZipStatus status);

}  // namespace frame
