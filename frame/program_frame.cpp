// The frame of the screens, and every ending of a run: FinishRun ends an
// archive's run; Esc at a pause and the break key end the whole run; a failed
// file or console operation by the I/O stop. All are caught in RunScreens
// only, with any exception that nothing expects, so every ending leaves the
// terminal through the same restore.
#include "frame/program_frame.h"

#include <cerrno>
#include <new>
#include <string_view>

#include "console/console.h"
#include "console/console_stop.h"
#include "console/run_end.h"
#include "frame/check_report.h"
#include "frame/endings.h"
#include "zipdir/archive_opening.h"
#include "zipdir/http_ranges.h"
#include "zipdir/io_stop.h"
#include "zipdir/named_source.h"

namespace frame {

namespace {

constexpr PerViewer<std::string_view> BannerTitle{
    "             MARLUNE Demo for Marlune version 1.0a ",
    "             Velnor Demo for Marlune version 1.0 "};
// The banner below the title: in the start-up attribute, or dim up to the pause.
constexpr PerViewer<bool> DimAfterTitle{false, true};
// Esc at a pause: the end with exit status 0 and no word more, or the
// message of FinishRun(4) and its status.
constexpr PerViewer<bool> EscFinishesRun{false, true};
// FinishRun puts a line end before the message.
constexpr PerViewer<bool> BlankLineBeforeMessage{false, true};
// FinishRun closes the archive for every status but 3, or when ArchiveIsOpen.
constexpr PerViewer<bool> ClosesByOpenFlag{false, true};
// The exit status after FinishRun: 1 for every status, or the status itself.
constexpr PerViewer<bool> ExitsWithStatus{false, true};
// The exit status of a run whose archives all end with success.
constexpr PerViewer<int> SuccessStatus{1, 0};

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

// The end of one archive's run, with its exit status and whether it ended
// with success; Esc at a pause ends the whole run too.
struct ArchiveEnd {
  int ExitStatus;
  bool Succeeded;
  bool EndsTheRun;
};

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

// The I/O stop of one archive among several: its message on a line of its
// own, in the start-up attribute, where FinishRun's would stand; the next
// archive's run follows it. On the screen, not on standard error: a line
// written there beside the console's would move the terminal's rows under
// the screen the console keeps.
void ShowArchiveStop(const zipdir::IoStop& stop) {
  console::NormalText();
  if (console::CursorColumn() != 1) console::WriteLineEnd();
  console::WriteText(IoStopMessage(stop, ""));
  console::WriteLineEnd();
}

// The message of FinishRun (or message), and the archive closed where due.
// A file that did not open for another reason than its absence has the
// reason on the line after the message. A run that would succeed and whose
// checks fail it says what they found instead.
void EndArchiveRun(ScreenRun& run, zipdir::ZipStatus status, std::string_view message = {},
                   const CheckVerdict* verdict = nullptr) {
  const Viewer viewer = ViewerOf(run);
  // The message goes out in the intensity that is current.
  if (BlankLineBeforeMessage.For(viewer)) console::WriteLineEnd();
  if (verdict != nullptr) {
    console::WriteText(FailedChecksMessage(viewer, *verdict));
    console::WriteLineEnd();
  } else if (message.empty()) {
    console::WriteText(OutcomeMessage(status, viewer));
    console::WriteLineEnd();
  } else {
    // A longer text of the frame's own, broken at blanks as the findings are.
    WriteBrokenText(message);
  }
  const std::string reason = OpenFailureReason(run.OpenError);
  if (status == zipdir::StatusCannotOpen && !reason.empty()) {
    console::WriteText(reason);
    console::WriteLineEnd();
  }
  const bool close = ClosesByOpenFlag.For(viewer) ? run.ArchiveIsOpen : status != zipdir::StatusCannotOpen;
  if (close) run.Archive = zipdir::Archive{};
}

// One archive's run: sequence from its start to the end of its run.
ArchiveEnd RunArchive(ScreenRun& run, MainSequence sequence, bool alone) {
  try {
    sequence(run);
    // A main sequence ends in FinishRun; one that returns ends as success would.
    FinishRun(run, zipdir::StatusOk);
  } catch (const ArchiveEnd& end) {
    return end;
  } catch (const zipdir::IoStop& stop) {
    // A read that a failed fetch stopped ends as the archive that could not
    // be fetched, with why.
    if (const auto failure = FetchFailureBehind(stop, run.Remote.get())) {
      try {
        FinishRunWith(run, zipdir::StatusUnavailable, UnavailableMessage(*failure));
      } catch (const ArchiveEnd& end) {
        return end;
      }
    }
    if (alone) throw;
    ShowArchiveStop(stop);
    return ArchiveEnd{stop.ErrorNumber, false, false};
  }
}

// The stored members that are archives, after the run of the archive that
// holds them (--check --recurse), each with its own run, depth first; true
// when one of them ended the whole run.
bool RunNestedArchives(ScreenRun& outer, MainSequence sequence, RunStatus& status) {
  for (NestedArchive& nested : outer.Nested) {
    ScreenRun run{outer.Options, outer.Index + 1};
    run.NamedArchive = nested.Name;
    run.Preopened = std::move(nested.Opened);
    run.Depth = nested.Depth;
    const ArchiveEnd end = RunArchive(run, sequence, false);
    NoteArchiveEnd(status, end.ExitStatus, end.Succeeded);
    if (end.EndsTheRun || RunNestedArchives(run, sequence, status)) return true;
  }
  return false;
}

// The requests of a server's file end at the break, and show one that waits.
zipdir::NamedSourceOptions OpenOptionsOf(ScreenRun& run) {
  zipdir::NamedSourceOptions options;
  options.Http = WatchRequestsOnConsole(HttpOptionsFor(run.Options), run.Scan);
  options.Watcher = WatchOnConsole(run.Scan);
  return options;
}

// The pause after an archive's run when another follows: the message that
// ended it stays in view until a key, where the next summary would clear it
// at once. Esc there ends the whole run, as at any pause; it returns that
// ending, or none.
std::optional<ArchiveEnd> PauseBetweenArchives(ScreenRun& run) {
  try {
    WaitForKey(run);
  } catch (const ArchiveEnd& end) {
    return end;
  }
  return std::nullopt;
}

// The console's I/O stop: output that has no reader left ends the run at
// once, without a word; any other is reported.
int ReportConsoleStop(const console::ConsoleStop& stop) {
  if (stop.ErrorNumber == EPIPE) EndByClosedPipe();
  return ReportIoStop(zipdir::IoStop{stop.ErrorNumber, stop.Routine});
}

}  // namespace

int RunScreens(const RunOptions& options, MainSequence sequence) {
  const std::size_t archives = options.Archives.empty() ? 1 : options.Archives.size();
  RunStatus status{SuccessStatus.For(options.Program)};
  try {
    console::StartConsole();
    for (std::size_t index = 0; index < archives; ++index) {
      ScreenRun run{options, index};
      if (!options.Archives.empty()) run.NamedArchive = options.Archives[index];
      const ArchiveEnd end = RunArchive(run, sequence, archives == 1);
      NoteArchiveEnd(status, end.ExitStatus, end.Succeeded);
      // The archives inside it (--recurse) come before the pause.
      if (end.EndsTheRun || RunNestedArchives(run, sequence, status)) break;
      if (index + 1 == archives) break;
      if (const auto stopped = PauseBetweenArchives(run)) {
        NoteArchiveEnd(status, stopped->ExitStatus, stopped->Succeeded);
        if (stopped->EndsTheRun) break;
      }
    }
    // The last output is written here, where a failed write can still be the
    // I/O stop; the restore that follows never reports one.
    console::FlushConsole();
    console::RestoreConsole();
    return status.Status;
  } catch (const console::RunEnd& end) {
    try {
      console::FlushConsole();
    } catch (const console::ConsoleStop& stop) {
      return ReportConsoleStop(stop);
    }
    console::RestoreConsole();
    return end.ExitStatus;
  } catch (const zipdir::IoStop& stop) {
    return ReportIoStop(stop);
  } catch (const console::ConsoleStop& stop) {
    return ReportConsoleStop(stop);
  } catch (const std::bad_alloc&) {
    // Memory for a buffer ran out where no routine caught it.
    return ReportIoStop(zipdir::IoStop{zipdir::HeapExhaustedError, "RunMainSequence", true});
  } catch (...) {
    // Whatever else leaves the main sequence still puts the terminal back and
    // ends with a report, never with the terminal left raw by an abort.
    return ReportIoStop(zipdir::IoStop{UnexpectedExceptionError, "RunMainSequence", true});
  }
}

void ShowBanner(ScreenRun& run) {
  if (run.Index > 0) return;
  const Viewer viewer = ViewerOf(run);
  console::ClearScreen();
  console::WriteText(BannerRule);
  console::WriteLineEnd();
  console::BrightText();
  console::WriteText(BannerTitle.For(viewer));
  console::WriteLineEnd();
  // The listing viewer's banner stays dim until the pause prompt.
  if (DimAfterTitle.For(viewer)) {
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
  WaitForKey(run);
}

void WaitForKey(ScreenRun& run) {
  if (run.Options.NoPause) return;
  console::BrightText();
  console::WriteText("Press any key to continue Esc to stop.");
  console::WriteLineEnd();
  console::NormalText();
  // Every key but Esc continues, also 0, the first half of a key without a
  // character; its scan code then ends the next pause at once.
  if (console::ReadKeyNoEcho() != 27) return;
  if (EscFinishesRun.For(ViewerOf(run))) {
    EndArchiveRun(run, zipdir::StatusUserStop);
    throw ArchiveEnd{zipdir::StatusUserStop, false, true};
  }
  throw ArchiveEnd{0, false, true};
}

void AskArchiveName(ScreenRun& run) {
  run.ArchiveName.clear();
  console::WriteText(" Enter the zipped file: ");
  std::string name;
  if (run.NamedArchive) {
    // The name from the command line, shown as its typing would echo it,
    // Enter's line end included; no key is read. A URL's password is not shown.
    name = *run.NamedArchive;
    console::WriteOutsideText(zipdir::ShownUrl(name), console::TextEncoding::Utf8);
    console::WriteLineEnd();
  } else {
    console::ReadEditedLine(name, ArchiveNameCapacity);
  }
  run.ArchiveName = zipdir::ShownUrl(name);
  if (name.empty()) FinishRun(run, zipdir::StatusCannotOpen);
  // The open test: the whole name as typed, for reading only; only a regular
  // file opens, and the open never waits (a FIFO gives status 3 at once).
  // Every failure is status 3, never the I/O stop; a URL, or one an archive
  // lies in, that cannot be fetched is status 69; a compressed member 81.
  zipdir::NamedSource opened =
      run.Preopened ? std::move(*run.Preopened) : zipdir::OpenNamedSource(name, OpenOptionsOf(run));
  run.Remote = opened.Remote;
  run.OuterPosition = opened.OuterPosition;
  switch (opened.Outcome) {
    case zipdir::NamedOutcome::Opened:
      break;
    case zipdir::NamedOutcome::CannotOpen:
      run.OpenError = opened.Error;
      FinishRun(run, zipdir::StatusCannotOpen);
    case zipdir::NamedOutcome::Unavailable:
      FinishRunWith(run, zipdir::StatusUnavailable, UnavailableMessage(opened.Fetch));
    case zipdir::NamedOutcome::CompressedMember:
      FinishRunWith(run, zipdir::StatusCompressedMember, CompressedMemberMessage);
  }
  run.Archive = zipdir::ArchiveOver(std::move(opened.Source));
  run.ArchiveIsOpen = true;
}

zipdir::ZipStatus OpenNamedArchive(ScreenRun& run) {
  return zipdir::OpenArchive(run.Archive, WatchOnConsole(run.Scan));
}

SummaryPlace PlaceOf(const ScreenRun& run) {
  return SummaryPlace{IsInsecure(run.Options, run.Remote.get()), run.OuterPosition};
}

void FinishRun(ScreenRun& run, zipdir::ZipStatus status) { FinishRunWith(run, status, {}); }

void FinishRunWith(ScreenRun& run, zipdir::ZipStatus status, std::string_view message) {
  // --check --recurse: the stored members that are archives run next.
  // A read that fails while they are found is the I/O stop, after this
  // archive's message.
  std::optional<zipdir::IoStop> stop;
  if (run.Options.Recurse && !run.Findings.empty() && status != zipdir::StatusUnavailable) {
    try {
      run.Nested = NestedArchives(run.Archive, run.ArchiveName, run.Findings, run.Remote, run.Depth);
    } catch (const zipdir::IoStop& failed) {
      stop = failed;
    }
  }
  // With --check, a run that ends with success and an error finding (or one
  // of the severity --fail-on names) ends with EX_DATAERR instead.
  if (status == zipdir::StatusOk && run.Options.Check) {
    const CheckVerdict verdict = JudgeFindings(run.Findings, run.Options.FailOn);
    if (verdict.Failing > 0) {
      EndArchiveRun(run, status, {}, &verdict);
      if (stop) throw *stop;
      throw ArchiveEnd{CheckErrorStatus, false, false};
    }
  }
  EndArchiveRun(run, status, message);
  if (stop) throw *stop;
  // The statuses of archives where they are are their own in both viewers.
  const bool own = status == zipdir::StatusUnavailable || status == zipdir::StatusCompressedMember;
  const int exitStatus = ExitsWithStatus.For(ViewerOf(run)) || own ? static_cast<int>(status) : 1;
  throw ArchiveEnd{exitStatus, status == zipdir::StatusOk, false};
}

void FinishWalkRun(ScreenRun& run, std::string_view line, zipdir::ZipStatus status) {
  EndArchiveRun(run, status, line);
  if (StatusAfterChecks(status, run.Options.Check, run.Findings, run.Options.FailOn) == CheckErrorStatus) {
    throw ArchiveEnd{CheckErrorStatus, false, false};
  }
  const int exitStatus = ExitsWithStatus.For(ViewerOf(run)) ? static_cast<int>(status) : 1;
  throw ArchiveEnd{exitStatus, status == zipdir::StatusOk, false};
}

}  // namespace frame
