#include "velnor/list_run.h"

#include <csignal>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "checks/archive_checks.h"
#include "console/outside_text.h"
#include "console/screen_model.h"
#include "frame/check_report.h"
#include "frame/endings.h"
#include "frame/entry_selection.h"
#include "frame/listing_totals.h"
#include "frame/remote_archives.h"
#include "velnor/list_rows.h"
#include "zipdir/archive_opening.h"
#include "zipdir/central_directory.h"
#include "zipdir/http_ranges.h"
#include "zipdir/io_stop.h"
#include "zipdir/named_source.h"
#include "zipdir/url_source.h"

namespace velnor {

namespace {

constexpr const char* OutputRoutine = "WriteList";
constexpr std::size_t BufferSize = 256 * 1024;
// A name of printable ASCII up to this long is copied into the buffer with
// its row's fields; a longer one, or one of other characters, after them.
constexpr std::size_t ShortNameLimit = 4096;

// A write of the output failed: the run ends.
struct OutputFailure {
  int ErrorNumber;
};

struct ListOutput {
  std::unique_ptr<char[]> Buffer{new char[BufferSize]};
  std::size_t Used = 0;
};

void Flush(ListOutput& out) {
  const int error = frame::WriteStandardOutput(std::string_view(out.Buffer.get(), out.Used));
  out.Used = 0;
  if (error != 0) throw OutputFailure{error};
}

// Room for room bytes (at most BufferSize) at the buffer's end.
char* Room(ListOutput& out, std::size_t room) {
  if (BufferSize - out.Used < room) Flush(out);
  return out.Buffer.get() + out.Used;
}

void PutEnd(ListOutput& out, const char* end) { out.Used = static_cast<std::size_t>(end - out.Buffer.get()); }

void Append(ListOutput& out, std::string_view text) {
  while (!text.empty()) {
    if (out.Used == BufferSize) Flush(out);
    const std::size_t part = std::min(text.size(), BufferSize - out.Used);
    std::memcpy(out.Buffer.get() + out.Used, text.data(), part);
    out.Used += part;
    text.remove_prefix(part);
  }
}

// The run: its options, its output, and what it keeps from archive to archive.
struct ListRun {
  const frame::RunOptions& Options;
  ListOutput Out{};
  zipdir::Archive Archive{};
  zipdir::EntryRecord Entry{};
  std::string Name{};  // a name's shown text, for names that are not plain ASCII
  std::shared_ptr<zipdir::UrlSource> Remote{};  // the server's file of the archive listed, if any
};

// A line on standard error after the output so far: "velnor: NAME: text".
void Report(ListRun& run, std::string_view archiveName, std::string_view text) {
  Flush(run.Out);
  std::string line = "velnor: ";
  // A URL's password is never shown.
  console::AppendShownText(line, zipdir::ShownUrl(archiveName), console::TextEncoding::Utf8);
  line += ": ";
  line += text;
  line += "\n";
  frame::WriteToStandardError(line);
}

// The message of an outcome, and the reason of an open that failed.
void ReportOutcome(ListRun& run, std::string_view archiveName, zipdir::ZipStatus status, int openError) {
  Report(run, archiveName, frame::OutcomeMessage(status, frame::Viewer::Listing));
  if (const std::string reason = frame::OpenFailureReason(openError); !reason.empty()) {
    Report(run, archiveName, reason);
  }
}

// The row of the entry the walk read last.
void PutRow(ListRun& run) {
  const zipdir::EntryRecord& entry = run.Entry;
  const std::string_view name = run.Archive.LastEntry().ShownName();
  const ListStamp stamp = run.Options.Utc ? UtcListStamp(run.Archive.LastEntry())
                                          : DosListStamp(entry.Header.Date, entry.Header.Time);
  const bool plain = name.size() <= ShortNameLimit && console::PrintableAsciiPrefix(name) == name.size();
  char* at = Room(run.Out, ListFieldsRoom + (plain ? name.size() + 1 : 0));
  at = PutListFields(at, entry, stamp);
  if (plain) {
    std::memcpy(at, name.data(), name.size());
    at += name.size();
    *at++ = '\n';
    PutEnd(run.Out, at);
    return;
  }
  PutEnd(run.Out, at);
  run.Name.clear();
  frame::AppendShownName(run.Name, entry, run.Archive);
  run.Name += '\n';
  Append(run.Out, run.Name);
}

// The rows of the entries --include and --exclude select, for entry 1 up to
// the directory's count; the first status other than 0 ends them.
zipdir::ZipStatus PutRows(ListRun& run, frame::ListingTotals& totals) {
  const bool everyEntry = frame::SelectsEveryEntry(run.Options);
  for (uint64_t index = 1; index <= run.Archive.Directory.Entries; ++index) {
    const zipdir::ZipStatus status = zipdir::ReadNextEntry(run.Archive, run.Entry);
    if (status != zipdir::StatusOk) return status;
    if (!everyEntry && !frame::IsSelected(run.Options, run.Entry, run.Archive)) continue;
    PutRow(run);
    frame::AddToTotals(totals, run.Entry);
  }
  return zipdir::StatusOk;
}

// One archive's block; returns its exit status.
int ListArchive(ListRun& run, const std::string& name, std::size_t index) {
  const frame::RunOptions& options = run.Options;
  const bool heading = !options.NoHeading;
  if (heading && options.Archives.size() > 1) {
    if (index > 0) Append(run.Out, "\n");
    std::string line = "Archive: ";
    console::AppendShownText(line, zipdir::ShownUrl(name), console::TextEncoding::Utf8);
    Append(run.Out, line + "\n");
  }
  // A file, a URL or a stored member of either, as the screens open it.
  zipdir::NamedSourceOptions open;
  open.Http = frame::HttpOptionsFor(options);
  zipdir::NamedSource opened = zipdir::OpenNamedSource(name, open);
  run.Remote = opened.Remote;
  switch (opened.Outcome) {
    case zipdir::NamedOutcome::Opened:
      break;
    case zipdir::NamedOutcome::CannotOpen:
      zipdir::ReuseArchive(run.Archive, nullptr);
      ReportOutcome(run, name, zipdir::StatusCannotOpen, opened.Error);
      return zipdir::StatusCannotOpen;
    case zipdir::NamedOutcome::Unavailable:
      zipdir::ReuseArchive(run.Archive, nullptr);
      Report(run, name, frame::UnavailableMessage(opened.Fetch));
      return zipdir::StatusUnavailable;
    case zipdir::NamedOutcome::CompressedMember:
      zipdir::ReuseArchive(run.Archive, nullptr);
      Report(run, name, frame::CompressedMemberMessage);
      return zipdir::StatusCompressedMember;
  }
  zipdir::ReuseArchive(run.Archive, std::move(opened.Source));
  zipdir::ZipStatus status = zipdir::OpenArchive(run.Archive);
  if (status != zipdir::StatusOk) {
    ReportOutcome(run, name, status, 0);
    return status;
  }
  if (heading) Append(run.Out, ListHeading());
  frame::ListingTotals totals;
  status = PutRows(run, totals);
  // As on the screens, a damaged entry leaves the rows before it without the
  // closing rule.
  if (status == zipdir::StatusOk) {
    if (heading) Append(run.Out, ListClosingRule());
    if (frame::ShowsTotals(options)) Append(run.Out, ListTotalsRow(totals));
  }
  frame::Findings findings;
  if (options.Check) {
    findings = checks::CheckArchive(run.Archive, {}, frame::CheckSettingsOf(options));
    for (const std::string& line : frame::AllFindingsLines(findings)) Append(run.Out, line + "\n");
  }
  if (status != zipdir::StatusOk) {
    ReportOutcome(run, name, status, 0);
    return status;
  }
  // An error finding (or one of the severity --fail-on names) fails the run.
  if (options.Check && frame::JudgeFindings(findings, options.FailOn).Failing > 0) return frame::CheckErrorStatus;
  return 0;
}

// One archive's block; the reader's I/O stop ends it with its report.
int ListOneArchive(ListRun& run, const std::string& name, std::size_t index) {
  try {
    return ListArchive(run, name, index);
  } catch (const zipdir::IoStop& stop) {
    // A read that a failed fetch stopped: the archive could not be fetched.
    if (const auto failure = frame::FetchFailureBehind(stop, run.Remote.get())) {
      Report(run, name, frame::UnavailableMessage(*failure));
      return zipdir::StatusUnavailable;
    }
    Report(run, name, frame::IoStopMessage(stop, ""));
    return stop.ErrorNumber;
  } catch (const std::bad_alloc&) {
    Report(run, name, frame::IoStopMessage(zipdir::IoStop{zipdir::HeapExhaustedError, "RunPlainListing", true}, ""));
    return zipdir::HeapExhaustedError;
  }
}

}  // namespace

int RunPlainListing(const frame::RunOptions& options) {
  // A closed output pipe is found as EPIPE where it is written.
  std::signal(SIGPIPE, SIG_IGN);
  ListRun run{options};
  frame::RunStatus status{0};
  try {
    for (std::size_t index = 0; index < options.Archives.size(); ++index) {
      const int end = ListOneArchive(run, options.Archives[index], index);
      frame::NoteArchiveEnd(status, end, end == 0);
    }
    Flush(run.Out);
  } catch (const OutputFailure& failure) {
    frame::WriteToStandardError(frame::IoStopMessage(zipdir::IoStop{failure.ErrorNumber, OutputRoutine}, "\n"));
    return failure.ErrorNumber;
  }
  return status.Status;
}

}  // namespace velnor
