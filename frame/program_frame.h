// The frame of the screens around both viewers: banner, pauses, the archive
// prompt and its open test, FinishRun, and the one place where every ending
// of a run is handled. A run of several archives is each archive's run in
// turn, from its prompt on, with the banner once.
#pragma once

#include <cstddef>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checks/findings.h"
#include "frame/remote_archives.h"
#include "frame/run_options.h"
#include "frame/scan_watch.h"
#include "frame/summary_screen.h"
#include "zipdir/archive.h"
#include "zipdir/zip_status.h"

namespace frame {

// One archive's run on the screens: what the program's main sequence works on.
struct ScreenRun {
  const RunOptions& Options;
  std::size_t Index = 0;  // the archive's place in the run, from 0
  // The name from the command line, which AskArchiveName shows as if it were
  // typed; none when the name is to be typed at the prompt.
  std::optional<std::string> NamedArchive{};
  // The archive name as typed or named, as the screens show it: a URL's
  // password taken out.
  std::string ArchiveName{};
  // The open test succeeded.
  bool ArchiveIsOpen = false;
  // The error number of an open test that failed, 0 when none: why the file
  // did not open, for the line after FinishRun's message.
  int OpenError = 0;
  zipdir::Archive Archive{};
  // The findings of --check; empty until the program runs the checks.
  std::vector<checks::Finding> Findings{};
  ScanWatch Scan{};
  // Archives where they are: the server's file the archive is or lies in;
  // where a member's data begins in the archive that holds it (-1: not a
  // member); a stored member --recurse reads, opened before its run, and how
  // deep it lies; the members this run's findings name for --recurse.
  std::shared_ptr<zipdir::UrlSource> Remote{};
  int64_t OuterPosition = -1;
  std::optional<zipdir::NamedSource> Preopened{};
  int Depth = 0;
  std::vector<NestedArchive> Nested{};
};

inline Viewer ViewerOf(const ScreenRun& run) { return run.Options.Program; }

// The main sequence of a program: one archive's run, from the banner (which
// only the first archive shows) to FinishRun.
using MainSequence = void (*)(ScreenRun& run);

// Starts the console and runs sequence once per archive of options (once
// when none is named and the name is typed), then restores the terminal and
// returns the exit status. Between two archives' runs stands the ordinary
// pause, so that the next summary's clear screen takes nothing away unseen
// (none with --no-pause). It handles every ending: FinishRun ends the
// archive's run and the next begins; Esc at a pause and the break key end
// the whole run; output without a reader (EPIPE) ends it at once
// (EndByClosedPipe); the I/O stop (zipdir::IoStop) of a run of one archive ends
// it with its message on standard error, after the console's pending
// output, and of a run of several ends that archive's run with its message
// on the screen, the next one going on; a failure of the console ends the
// whole run with its message on standard error.
int RunScreens(const RunOptions& options, MainSequence sequence);

// The banner and its pause, for the first archive of the run only.
void ShowBanner(ScreenRun& run);
// The pause between screens; returns only for a key other than Esc. With
// --no-pause it writes nothing, reads nothing and returns.
void WaitForKey(ScreenRun& run);
// Prompts, reads ArchiveName (or shows NamedArchive as if typed), and proves
// the file opens; FinishRun(3) otherwise.
void AskArchiveName(ScreenRun& run);
// The reader's OpenArchive of the archive that opened, its scan watched by the
// console (frame/scan_watch.h).
zipdir::ZipStatus OpenNamedArchive(ScreenRun& run);

// Where the summary says the archive lies: over TLS unverified, in an outer archive.
SummaryPlace PlaceOf(const ScreenRun& run);

// Prints the message for status, closes the archive where due, ends the
// archive's run.
[[noreturn]] void FinishRun(ScreenRun& run, zipdir::ZipStatus status);
// The same with a message of its own in the place of status's.
[[noreturn]] void FinishRunWith(ScreenRun& run, zipdir::ZipStatus status, std::string_view message);

// The end of a run of --walk: line (where the walk ended) in place of
// FinishRun's message, then the ending of status as FinishRun has it, and
// with --check an error finding makes it EX_DATAERR also where the walk
// did not reach a directory.
[[noreturn]] void FinishWalkRun(ScreenRun& run, std::string_view line, zipdir::ZipStatus status);

}  // namespace frame
