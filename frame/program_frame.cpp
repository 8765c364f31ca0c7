// The frame both viewers share: what the command line asks for, and every
// ending of a run: FinishRun, Esc at a pause and the break key end by RunEnd; a
// failed file or console operation by the I/O stop. Both are caught in
// RunMainSequence only, with any exception that nothing expects, so every
// ending leaves the terminal through the same restore.
#include "frame/program_frame.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/console_stop.h"
#include "console/run_end.h"
#include "frame/check_report.h"
#include "frame/command_line.h"
#include "frame/json_run.h"
#include "frame/scan_watch.h"
#include "zipdir/archive_file.h"
#include "zipdir/archive_opening.h"
#include "zipdir/io_stop.h"

namespace frame {

Viewer CurrentViewer = Viewer::Detail;
std::string ArchiveName;
bool ArchiveIsOpen = false;
std::optional<std::string> NamedArchive;

namespace {

constexpr PerViewer<std::string_view> BannerTitle{
    "             MARLUNE Demo for Marlune version 1.0a ",
    "             Velnor Demo for Marlune version 1.0 "};
// The banner below the title: in the start-up attribute, or dim up to the pause.
constexpr PerViewer<bool> DimAfterTitle{false, true};
// Esc at a pause: the end with exit status 0 and no word more, or FinishRun(4).
constexpr PerViewer<bool> EscFinishesRun{false, true};
// FinishRun puts a line end before the message.
constexpr PerViewer<bool> BlankLineBeforeMessage{false, true};
constexpr PerViewer<std::string_view> SuccessMessage{"No Errors", "End of demo.. no errors"};
constexpr PerViewer<std::string_view> UserStopMessage{"IO error.", "User request: program termintaion.."};
// FinishRun closes the archive for every status but 3, or when ArchiveIsOpen.
constexpr PerViewer<bool> ClosesByOpenFlag{false, true};
// The exit status after FinishRun: 1 for every status, or the status itself.
constexpr PerViewer<bool> ExitsWithStatus{false, true};

constexpr std::string_view BannerRule = "---------------------------------------------------------------";

constexpr std::string_view BannerText[] = {
    "",
    " A simple demonstration for reading PKzipped files for Turbo",
    " Pascal version 5.x.  See README.TXT for details.",
    "",
    " 1:  Enter the Zipped file you wish to examine.",
    "",
    " 2:  If the file is found, a short summary of the Zip archive will",
    "     be displayed",
    "",
    " 3:  Each keystroke will show details of each file in the",
    "     archive.",
    "",
};

// The run-time error of an exception that nothing in the programs raises on
// purpose: Turbo Pascal's number for an unhandled exception.
constexpr int UnexpectedExceptionError = 217;

}  // namespace

std::string_view OutcomeMessage(zipdir::ZipStatus status, Viewer viewer) {
  switch (status) {
    case zipdir::StatusOk:
      return SuccessMessage.For(viewer);
    case zipdir::StatusBadSignature:
      return "Signature indicates there is an error.";
    case zipdir::StatusShortRecord:
      return "Block read error.";
    case zipdir::StatusCannotOpen:
      return "Sorry file not found...";
    case zipdir::StatusUserStop:
      // An I/O error number 4 passed through from the reader reads the same.
      return UserStopMessage.For(viewer);
    default:
      return "IO error.";
  }
}

namespace {

// The I/O stop's report: the output written so far stays, the message follows
// on standard error in the start-up attribute, the terminal is put back.
int ReportIoStop(const zipdir::IoStop& stop) {
  try {
    console::FlushConsoleForReport();
  } catch (const console::ConsoleStop&) {
    // The output is lost; the report goes out all the same.
  }
  WriteToStandardError(IoStopMessage(stop, "\r\n"));
  console::RestoreConsole();
  return stop.ErrorNumber;
}

// --help and --version, written before the console starts, in plain lines. A
// failed write is the I/O stop, reported the same way.
int WriteCommandText(const std::string& text, const char* routine) {
  const int error = WriteWhole(STDOUT_FILENO, text);
  if (error == 0) return 0;
  WriteToStandardError(IoStopMessage(zipdir::IoStop{error, routine}, "\n"));
  return error;
}

}  // namespace

int WriteWhole(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(descriptor, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

void WriteToStandardError(std::string_view text) { WriteWhole(STDERR_FILENO, text); }

std::string IoStopMessage(const zipdir::IoStop& stop, std::string_view lineEnd) {
  char message[160];
  const int length = std::snprintf(message, sizeof message, "Runtime error %03d at %s.",
                                   stop.ErrorNumber, stop.Routine ? stop.Routine : "unknown");
  if (length <= 0) return std::string(lineEnd);
  const std::size_t size = static_cast<std::size_t>(length) < sizeof message
                               ? static_cast<std::size_t>(length)
                               : sizeof message - 1;
  return std::string(message, size) + std::string(lineEnd);
}

int RunMainSequence(Viewer viewer, int argc, const char* const* argv, void (*mainSequence)()) {
  CurrentViewer = viewer;
  const CommandLine commandLine = ReadCommandLine(argc, argv);
  switch (commandLine.Action) {
    case CommandAction::ShowHelp:
      return WriteCommandText(HelpText(), "ShowHelp");
    case CommandAction::ShowVersion:
      return WriteCommandText(VersionText(), "ShowVersion");
    case CommandAction::Misuse:
      WriteToStandardError(UsageText(commandLine.Problem));
      return UsageStatus;
    case CommandAction::Run:
      break;
  }
  CheckRequested = commandLine.Check;
  if (commandLine.Json) return RunJsonListing(*commandLine.Archive);
  NamedArchive = commandLine.Archive;
  ArchiveIsOpen = false;
  try {
    console::StartConsole();
    zipdir::EndRecordScanWatcher = WatchEndRecordScan;
    mainSequence();
    // A main sequence ends in FinishRun; one that returns ends as success would.
    FinishRun(zipdir::StatusOk);
  } catch (const console::RunEnd& end) {
    // The last output is written here, where a failed write can still be the
    // I/O stop; the restore that follows never reports one.
    try {
      console::FlushConsole();
    } catch (const console::ConsoleStop& stop) {
      return ReportIoStop(zipdir::IoStop{stop.ErrorNumber, stop.Routine});
    }
    console::RestoreConsole();
    return end.ExitStatus;
  } catch (const zipdir::IoStop& stop) {
    return ReportIoStop(stop);
  } catch (const console::ConsoleStop& stop) {
    return ReportIoStop(zipdir::IoStop{stop.ErrorNumber, stop.Routine});
  } catch (const std::bad_alloc&) {
    // Memory for a buffer ran out where no routine caught it.
    return ReportIoStop(zipdir::IoStop{zipdir::HeapExhaustedError, "RunMainSequence"});
  } catch (...) {
    // Whatever else leaves the main sequence still puts the terminal back and
    // ends with a report, never with the terminal left raw by an abort.
    return ReportIoStop(zipdir::IoStop{UnexpectedExceptionError, "RunMainSequence"});
  }
}

void ShowBanner() {
  console::ClearScreen();
  console::WriteText(BannerRule);
  console::WriteLineEnd();
  console::BrightText();
  console::WriteText(BannerTitle());
  console::WriteLineEnd();
  // The listing viewer's banner stays dim until the pause prompt.
  if (DimAfterTitle()) {
    console::DimText();
  } else {
    console::NormalText();
  }
  for (std::string_view line : BannerText) {
    console::WriteText(line);
    console::WriteLineEnd();
  }
  console::WriteText(BannerRule);
  console::WriteLineEnd();
  WaitForKey();
}

void WaitForKey() {
  console::BrightText();
  console::WriteText("Press any key to continue Esc to stop.");
  console::WriteLineEnd();
  console::NormalText();
  // Every key but Esc continues, also 0, the first half of a key without a
  // character; its scan code then ends the next pause at once.
  if (console::ReadKeyNoEcho() != 27) return;
  if (EscFinishesRun()) FinishRun(zipdir::StatusUserStop);
  throw console::RunEnd{0};
}

void AskArchiveName() {
  ArchiveName.clear();
  console::WriteText(" Enter the zipped file: ");
  if (NamedArchive) {
    // The name from the command line, shown as its typing would echo it,
    // Enter's line end included; no key is read.
    ArchiveName = *NamedArchive;
    console::WriteOutsideText(ArchiveName, console::TextEncoding::Utf8);
    console::WriteLineEnd();
  } else {
    console::ReadEditedLine(ArchiveName, ArchiveNameCapacity);
  }
  if (ArchiveName.empty()) FinishRun(zipdir::StatusCannotOpen);
  // The open test: the whole name as typed, for reading only; only a regular
  // file opens, and the open never waits (a FIFO gives status 3 at once).
  // Every failure is status 3, never the I/O stop.
  if (zipdir::OpenFile(zipdir::ArchiveFile, ArchiveName) != 0) FinishRun(zipdir::StatusCannotOpen);
  ArchiveIsOpen = true;
}

void FinishRun(zipdir::ZipStatus status) {
  // The message goes out in the intensity that is current.
  if (BlankLineBeforeMessage()) console::WriteLineEnd();
  console::WriteText(OutcomeMessage(status, CurrentViewer));
  console::WriteLineEnd();
  const bool close = ClosesByOpenFlag() ? ArchiveIsOpen : status != zipdir::StatusCannotOpen;
  if (close) zipdir::CloseFile(zipdir::ArchiveFile);
  // With --check, a run that ends with success and an error finding ends
  // with EX_DATAERR instead.
  if (status == zipdir::StatusOk && CheckRequested && CheckFoundError()) throw console::RunEnd{CheckErrorStatus};
  throw console::RunEnd{ExitsWithStatus() ? static_cast<int>(status) : 1};
}

}  // namespace frame
