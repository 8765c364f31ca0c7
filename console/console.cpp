// The console's operations: screen output on the screen model, and the one
// buffer that carries its rendering to standard output, written with one
// write loop before every key read that has to wait, when it passes 256 KiB,
// and at the end; the key reads, which give the keyboard's keys their meaning
// and echo the line input; the break, suspend and resume; the window's
// changes of size, and the progress line of a long scan.
#include "console/console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_stop.h"
#include "console/keyboard.h"
#include "console/line_editing.h"
#include "console/number_text.h"
#include "console/run_end.h"
#include "console/screen_model.h"
#include "console/screen_rendering.h"
#include "console/terminal.h"

namespace console {

namespace {

// Output is written once this much has gathered (and before every key read
// and at the end): a listing of a million rows, 80 MB of text, then costs
// about 300 writes.
constexpr std::size_t OutputFlushSize = 256 * 1024;

struct ConsoleState {
  bool Started = false;
  bool OutputIsTerminal = false;  // a terminal that takes escape sequences
  ScreenModel Model;
  ScreenRendering Shown;
  std::string Output;
  bool OutputFailed = false;
  bool ResetPending = false;  // output went to the terminal since the last reset
  const char* Routine = "StartConsole";
  // The first output operation whose output has not been written yet: a
  // failed write is reported there, not at the key read or the end that
  // found it.
  const char* PendingRoutine = nullptr;
  // The last output of a run is being written (FlushConsole, RestoreConsole):
  // a break no longer ends it, the run is ending already.
  bool Finishing = false;
  // Ctrl-Z stops the program (terminal restored) where it can be stopped.
  bool SuspendAvailable = false;
  // The scan code that ReadKeyNoEcho gives after the 0 of a key without a
  // character; -1: none.
  int PendingScanCode = -1;
};

ConsoleState Console;

// Marks the console's last writes for as long as it lives.
struct FinishingWrites {
  bool Before = Console.Finishing;
  FinishingWrites() { Console.Finishing = true; }
  ~FinishingWrites() { Console.Finishing = Before; }
};

// What the row under the progress line held, put back when it goes.
struct ProgressLineState {
  bool Shown = false;
  SavedCursorRow Under;
};

ProgressLineState Progress;

// Rows straight to the output. Piped, a row of the programs' own text that
// is printable ASCII and ends in CR LF, written from column 1 onto a row that
// holds nothing yet and ending before its last column, shows as its bytes
// (trailing blanks left out) and CR LF: what the plain rendering writes at its
// line feed. While such rows follow each other (a listing's), they go straight
// to the output, and the model takes them all at once before anything else
// reads or changes it (TakeStraightRows). A run of them begins only where the
// cursor's row and every row below it are blank and nothing waits to be
// written, so each of its rows lands on a blank row (scrolling brings in
// blank ones) and the model needs only the texts of the last window's rows:
// the earlier ones have scrolled away.
struct StraightRows {
  bool Active = false;
  uint64_t Count = 0;  // the rows of the run
  int StartRow = 0;    // the cursor's row when the run began
  // The last rows' texts with their CR LF, a slot of Columns + 1 bytes for
  // each of Rows rows, the row numbered Count in slot Count % Rows.
  std::vector<char> Texts;
  std::vector<uint16_t> Lengths;
};

StraightRows Straight;

// Windows larger than this keep every row in the model.
constexpr int StraightWindowLimit = 1024;

[[noreturn]] void TakeBreak();
void RepaintIfResumed();

// ---- Writing the output buffer ----

void WriteAll(const char* routine) {
  if (Console.OutputFailed) Console.Output.clear();
  std::size_t done = 0;
  while (done < Console.Output.size()) {
    ssize_t count = write(STDOUT_FILENO, Console.Output.data() + done, Console.Output.size() - done);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
      if (Console.OutputIsTerminal) Console.ResetPending = true;
      continue;
    }
    if (count < 0 && errno == EINTR) {
      // A break while the terminal is slow to take the output: what is
      // written stays written.
      if (BreakRequested && !Console.Finishing) {
        Console.Output.erase(0, done);
        TakeBreak();
      }
      continue;
    }
    if (count < 0 && errno == EAGAIN) {
      pollfd poller{STDOUT_FILENO, POLLOUT, 0};
      poll(&poller, 1, -1);
      continue;
    }
    // After a failed write further output is dropped, so that the stop's
    // report can go on.
    int error = count < 0 ? errno : EIO;
    Console.OutputFailed = true;
    Console.Output.clear();
    Console.PendingRoutine = nullptr;
    RaiseConsoleStop(error, routine);
  }
  Console.Output.clear();
  Console.PendingRoutine = nullptr;
}

// Where a write outside an output operation (before a key read, at the end)
// reports its failure: at the first operation whose output it held.
const char* PendingOutputRoutine() {
  return Console.PendingRoutine != nullptr ? Console.PendingRoutine : Console.Routine;
}

// After each operation that wrote: a full buffer goes out, and a failure is
// reported at this operation.
void EndOutput() {
  if (Console.OutputFailed) {
    Console.Output.clear();
    return;
  }
  if (Console.PendingRoutine == nullptr && (!Console.Output.empty() || HasChanges(Console.Model)))
    Console.PendingRoutine = Console.Routine;
  if (Console.Output.size() < OutputFlushSize) return;
  WriteAll(Console.Routine);
}

// The row under the progress line as it was, and the cursor and attribute
// where they were.
void EraseProgressLine() {
  if (!Progress.Shown) return;
  Progress.Shown = false;
  RestoreCursorRow(Console.Model, Progress.Under);
}

// ---- Rows straight to the output ----

// Where a run of rows straight to the output may begin.
bool StraightRunMayBegin() {
  const ScreenModel& model = Console.Model;
  const ScreenRendering& shown = Console.Shown;
  if (shown.Kind != Rendering::Plain || shown.OpenRow >= 0 || !shown.WrappedRows.empty()) return false;
  if (model.CursorColumn != 1 || model.Rows > StraightWindowLimit || model.Columns > StraightWindowLimit) return false;
  for (int row = model.CursorRow; row <= model.Rows; ++row)
    if (!RowIsBlank(model, row)) return false;
  return !HasChanges(model);
}

// The cursor's row after the rows of the run.
int StraightCursorRow() {
  const uint64_t row = static_cast<uint64_t>(Straight.StartRow) + Straight.Count;
  return row < static_cast<uint64_t>(Console.Model.Rows) ? static_cast<int>(row) : Console.Model.Rows;
}

// Whether text is a row of printable ASCII and its line end.
bool IsAsciiRow(std::string_view text) {
  return text.size() >= 3 && text[text.size() - 2] == '\r' && text.back() == '\n' &&
         IsPrintableAscii(text.substr(0, text.size() - 2));
}

// Writes row, a row of printable ASCII and its line end, straight to the
// output when a run may go on or begin here (as WriteText would at this
// moment); false otherwise, with nothing done.
bool WriteStraight(std::string_view row) {
  if (!Console.Started || Console.OutputFailed || BreakRequested || WindowChanged || Resumed || Progress.Shown)
    return false;
  ScreenModel& model = Console.Model;
  const std::size_t length = row.size() - 2;
  if (length >= static_cast<std::size_t>(model.Columns)) return false;
  if (!Straight.Active) {
    if (!StraightRunMayBegin()) return false;
    Straight.Active = true;
    Straight.Count = 0;
    Straight.StartRow = model.CursorRow;
    const std::size_t slot = static_cast<std::size_t>(model.Columns) + 1;
    Straight.Texts.resize(slot * static_cast<std::size_t>(model.Rows));
    Straight.Lengths.resize(static_cast<std::size_t>(model.Rows));
  }
  Console.Routine = "WriteText";
  const std::size_t slot = Straight.Count % static_cast<uint64_t>(model.Rows);
  std::memcpy(Straight.Texts.data() + slot * (static_cast<std::size_t>(model.Columns) + 1), row.data(), row.size());
  Straight.Lengths[slot] = static_cast<uint16_t>(row.size());
  ++Straight.Count;
  if (row[length - 1] != ' ') {
    Console.Output.append(row.data(), row.size());
  } else {
    std::size_t shown = length;
    while (shown > 0 && row[shown - 1] == ' ') --shown;
    Console.Output.append(row.data(), shown);
    Console.Output.append("\r\n", 2);
  }
  EndOutput();
  return true;
}

// The model takes the rows of the run, unwatched: they went out already.
// The rows before the last window's worth only moved the cursor down or
// scrolled the window (they scrolled away); the last ones are written anew.
void TakeStraightRows() {
  if (!Straight.Active) return;
  Straight.Active = false;
  ScreenModel& model = Console.Model;
  const ModelWatcher watch = model.Watch;
  model.Watch = nullptr;
  const auto rows = static_cast<uint64_t>(model.Rows);
  const uint64_t kept = std::min(Straight.Count, rows);
  uint64_t moves = Straight.Count - kept;
  const auto down = std::min<uint64_t>(moves, static_cast<uint64_t>(model.Rows - model.CursorRow));
  model.CursorRow += static_cast<int>(down);
  moves -= down;
  // A window scrolled by all its rows is blank, however far it scrolled.
  for (uint64_t scroll = 0; scroll < std::min(moves, rows); ++scroll) LineFeed(model);
  if (moves > rows) model.ScrollCount += moves - rows;
  for (uint64_t number = Straight.Count - kept; number < Straight.Count; ++number) {
    const std::size_t slot = number % rows;
    PutOwnBytes(model, std::string_view(Straight.Texts.data() + slot * (static_cast<std::size_t>(model.Columns) + 1),
                                        Straight.Lengths[slot]));
  }
  std::fill(model.Damage.begin(), model.Damage.end(), RowDamage{});
  model.Watch = watch;
}

// A new window size, when SIGWINCH said there may be one: the model takes it
// and the terminal is drawn anew from the model. What was rendered for the old
// size goes out first, so that the rows that scrolled away reach the terminal.
void ResizeIfChanged() {
  if (!WindowChanged) return;
  WindowChanged = 0;
  int rows = 0, columns = 0;
  if (!WindowSize(rows, columns) || (rows == Console.Model.Rows && columns == Console.Model.Columns)) return;
  ResizeModel(Console.Model, rows, columns);
  Repaint(Console.Shown);
  WriteAll(PendingOutputRoutine());
}

// ---- Writing text through the model ----

// Field padding: blanks before a text of fewer columns than width.
void PadTo(int width, int columns) {
  if (width <= columns) return;
  static const std::string Blanks(256, ' ');
  for (int pad = width - columns; pad > 0; pad -= static_cast<int>(Blanks.size())) {
    PutOwnBytes(Console.Model, std::string_view(Blanks).substr(0, static_cast<std::size_t>(pad)));
  }
}

void WriteOwnBytes(std::string_view text, int width) {
  PadTo(width, static_cast<int>(text.size()));
  PutOwnBytes(Console.Model, text);
  EndOutput();
}

// ---- Operations, signals and the break ----

// A new window size and a resume, taken at once (also while a key read
// waits): the model takes the size, and the terminal is drawn anew from it.
void TakeWindowChanges() {
  ResizeIfChanged();
  RepaintIfResumed();
}

// Every console operation starts here: routine names the operation for the
// I/O stop, the progress line goes, a new window size is taken, a resumed
// program gets its screen back, and a pending break is taken.
void BeginOperation(const char* routine) {
  if (!Console.Started) StartConsole();
  TakeStraightRows();
  Console.Routine = routine;
  EraseProgressLine();
  TakeWindowChanges();
  if (BreakRequested) TakeBreak();
}

// Writes the pending output, with the terminal's cursor where the model has
// it: the screen is complete while the user decides.
void WriteOutPending() {
  ShowTypedRow(Console.Shown);
  WriteAll(PendingOutputRoutine());
}

// Draws the screen anew when the program was stopped and resumed.
void RepaintIfResumed() {
  if (!Resumed) return;
  Resumed = 0;
  Repaint(Console.Shown);
  WriteAll(PendingOutputRoutine());
}

// "^C" and a line end, the terminal restored, typed-ahead keys discarded, and
// the run ended with exit status 255.
[[noreturn]] void TakeBreak() {
  BreakRequested = 0;
  TakeStraightRows();
  EraseProgressLine();
  DiscardTypedKeys();
  Console.PendingScanCode = -1;
  try {
    PutOwnBytes(Console.Model, "^C\r\n");
    RenderChanges(Console.Shown);
    WriteAll("Break");
  } catch (const ConsoleStop&) {
    // The break ends the run all the same.
  }
  RestoreConsole();
  throw RunEnd{255};
}

// ---- Keys ----

// Ctrl-Z: the output written, the terminal restored and the program stopped;
// on resume raw mode and the screen come back (true). Where the program cannot
// be stopped (its process group is orphaned) raw mode is back at once, the
// screen is drawn anew as it was, and the key is a key like any other (false).
bool Suspend() {
  if (!Console.SuspendAvailable) return false;
  WriteOutPending();
  const bool stopped = SuspendProgram();
  RepaintIfResumed();
  return stopped;
}

// The next key. The pending output is written whenever the keyboard has to
// wait, and what a signal brought meanwhile is taken: the break, a new window
// size, a resume. Ctrl-C's byte is the break; Ctrl-Z's suspends.
Key ReadKey() {
  for (;;) {
    const Key key = TakeKey();
    if (key.Kind == KeyKind::Break) TakeBreak();
    if (key.Kind == KeyKind::Suspend && Suspend()) continue;
    if (key.Kind != KeyKind::None) return key;
    WriteOutPending();
    switch (WaitForInput(Console.Routine)) {
      case InputWait::EndOfInput:
        RaiseConsoleStop(EndOfInputError, Console.Routine);
      case InputWait::Interrupted:
        if (BreakRequested) TakeBreak();
        TakeWindowChanges();
        break;
      case InputWait::Arrived:
        break;
    }
  }
}

// A position on the screen that stays right when the window scrolls.
struct ScreenPosition {
  int Row;
  int Column;
  uint64_t ScrollCount;
};

ScreenPosition CursorPosition() {
  return {Console.Model.CursorRow, Console.Model.CursorColumn, Console.Model.ScrollCount};
}

// Blanks the cells from position up to the cursor and puts the cursor there.
void EraseBackTo(const ScreenPosition& position) {
  const auto scrolled = static_cast<int64_t>(Console.Model.ScrollCount - position.ScrollCount);
  const int64_t row = position.Row - scrolled;
  EraseBackTo(Console.Model, row < 1 ? 0 : static_cast<int>(row), position.Column);
  EndOutput();
}

}  // namespace

bool BreakIsPending() { return BreakRequested != 0; }

bool ProgressLineShows() { return Console.Started && Console.Shown.Kind == Rendering::Terminal; }

void ShowProgressLine(std::string_view text) {
  if (!ProgressLineShows()) return;
  TakeStraightRows();
  Console.Routine = "ShowProgressLine";
  EraseProgressLine();
  TakeWindowChanges();
  ScreenModel& model = Console.Model;
  SaveCursorRow(model, Progress.Under);
  Progress.Shown = true;
  // On the cursor's row from column 1, short of the last column, so that it
  // neither wraps nor scrolls.
  MoveModelCursor(model, 1, Progress.Under.Row);
  model.Attribute = TextAttribute::Startup;
  text = text.substr(0, static_cast<std::size_t>(model.Columns - 1));
  PutOwnBytes(model, text);
  RenderChanges(Console.Shown);
  WriteAll(PendingOutputRoutine());
}

// ---- Start and end ----

void StartConsole() {
  if (Console.Started) return;
  Console.Started = true;
  TerminalFacts facts = FindTerminals(TypeTakesEscapes(std::getenv("TERM")));
  SetUpTerminal(facts);
  Console.OutputIsTerminal = facts.OutputTakesEscapes;
  ResetModel(Console.Model, facts.Rows, facts.Columns);
  AttachRendering(Console.Shown, Console.Model, facts.OutputTakesEscapes ? Rendering::Terminal : Rendering::Plain,
                  &Console.Output);
  // Someone types at a terminal and reads plain text: a dumb terminal, or a
  // pipe to a program that shows it (`tee`).
  Console.Shown.ShowsTyping = !facts.OutputTakesEscapes && facts.InputIsTerminal;
  Console.Output.reserve(OutputFlushSize + 4096);
  SetUpKeyboard(facts.InputIsTerminal);
  Console.SuspendAvailable = facts.SuspendAvailable;
}

void RestoreConsole() {
  if (!Console.Started) return;
  TakeStraightRows();
  const FinishingWrites finishing;
  EraseProgressLine();
  try {
    RenderChangedRows(Console.Shown);
    if (Console.OutputIsTerminal && (Console.ResetPending || !Console.Output.empty())) {
      // Pending output ends where the model's cursor is; after a flush the
      // terminal may show more (the I/O stop's report), which stays put.
      if (!Console.Output.empty() || HasChanges(Console.Model)) RenderChanges(Console.Shown);
      Console.Output += ResetSequence;
      ForgetPen(Console.Shown);
    }
    WriteAll("RestoreConsole");
  } catch (const ConsoleStop&) {
    // Nothing more can be shown; the modes are put back all the same.
  }
  Console.ResetPending = false;
  RestoreTerminalModes();
}

void FlushConsole() {
  if (!Console.Started) return;
  TakeStraightRows();
  const FinishingWrites finishing;
  EraseProgressLine();
  RenderChanges(Console.Shown);
  WriteAll(Console.PendingRoutine != nullptr ? Console.PendingRoutine : "FlushConsole");
}

void FlushConsoleForReport() {
  if (!Console.Started) return;
  TakeStraightRows();
  const FinishingWrites finishing;
  EraseProgressLine();
  RenderChanges(Console.Shown);
  RenderStartupAttribute(Console.Shown);
  WriteAll(Console.PendingRoutine != nullptr ? Console.PendingRoutine : "FlushConsole");
}

// ---- Screen ----

void ClearScreen() {
  BeginOperation("ClearScreen");
  ClearModel(Console.Model);
  EndOutput();
}

void MoveCursor(int column, int row) {
  BeginOperation("MoveCursor");
  MoveModelCursor(Console.Model, column, row);
}

// During a run of rows straight to the output the cursor stands in column 1
// of a blank row.
int CursorRow() { return Straight.Active ? StraightCursorRow() : Console.Model.CursorRow; }
int CursorColumn() { return Straight.Active ? 1 : Console.Model.CursorColumn; }
int WindowColumns() { return Console.Model.Columns; }
bool CursorRowIsBlank() { return Straight.Active || RowIsBlank(Console.Model, Console.Model.CursorRow); }

void BrightText() {
  BeginOperation("BrightText");
  Console.Model.Attribute = TextAttribute::Bright;
}

void DimText() {
  BeginOperation("DimText");
  Console.Model.Attribute = TextAttribute::Dim;
}

void NormalText() {
  BeginOperation("NormalText");
  Console.Model.Attribute = TextAttribute::Startup;
}

// ---- Text and numbers ----

void WriteText(std::string_view text, int width) {
  if (width <= static_cast<int>(text.size()) && IsAsciiRow(text) && WriteStraight(text)) return;
  BeginOperation("WriteText");
  WriteOwnBytes(text, width);
}

bool WriteAsciiRow(std::string_view row) {
  if (!IsAsciiRow(row)) return false;
  if (WriteStraight(row)) return true;
  BeginOperation("WriteText");
  WriteOwnBytes(row, 0);
  return true;
}

void WriteOutsideText(std::string_view text, TextEncoding encoding, int width) {
  BeginOperation("WriteOutsideText");
  if (width > 0) PadTo(width, ShownWidth(text, encoding));
  PutOutsideText(Console.Model, text, encoding);
  EndOutput();
}

void WriteChar(char character, int width) {
  BeginOperation("WriteChar");
  WriteOwnBytes(std::string_view(&character, 1), width);
}

void WriteNumber(uint64_t value, int width) {
  BeginOperation("WriteNumber");
  char digits[20];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  WriteOwnBytes(std::string_view(digits, static_cast<std::size_t>(end - digits)), width);
}

void WriteFixed(double value, int width, int decimals) {
  BeginOperation("WriteFixed");
  WriteOwnBytes(FixedText(value, decimals), width);
}

void WriteLineEnd() {
  BeginOperation("WriteLineEnd");
  PutOwnByte(Console.Model, 13);
  PutOwnByte(Console.Model, 10);
  EndOutput();
}

// ---- Keys ----

uint8_t ReadKeyNoEcho() {
  BeginOperation("ReadKeyNoEcho");
  if (Console.PendingScanCode >= 0) {
    const auto code = static_cast<uint8_t>(Console.PendingScanCode);
    Console.PendingScanCode = -1;
    return code;
  }
  const Key key = ReadKey();
  if (key.Kind == KeyKind::WithoutCharacter) {
    Console.PendingScanCode = key.Code;
    return 0;
  }
  return key.Code;
}

void ReadEditedLine(std::string& text, std::size_t capacity) {
  BeginOperation("ReadEditedLine");
  // A scan code left by a key read before belongs to no character.
  Console.PendingScanCode = -1;
  const ScreenPosition start = CursorPosition();
  LineEditing editing;
  editing.Capacity = capacity;
  for (;;) {
    BeginOperation("ReadEditedLine");
    const Key key = ReadKey();
    switch (EditLine(editing, key)) {
      case LineEdit::Ignored:
        continue;
      case LineEdit::Appended:
        WriteOutsideText(key.Text(), TextEncoding::Utf8);
        continue;
      case LineEdit::Erased:
        // The line shown anew from where the input began.
        EraseBackTo(start);
        WriteOutsideText(editing.Line, TextEncoding::Utf8);
        continue;
      case LineEdit::Ended:
        WriteLineEnd();
        text = editing.Line;
        return;
    }
  }
}

}  // namespace console
