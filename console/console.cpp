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
  const FinishingWrites finishing;
  EraseProgressLine();
  RenderChanges(Console.Shown);
  WriteAll(Console.PendingRoutine != nullptr ? Console.PendingRoutine : "FlushConsole");
}

void FlushConsoleForReport() {
  if (!Console.Started) return;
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

int CursorRow() { return Console.Model.CursorRow; }
int CursorColumn() { return Console.Model.CursorColumn; }
int WindowColumns() { return Console.Model.Columns; }
bool CursorRowIsBlank() { return RowIsBlank(Console.Model, Console.Model.CursorRow); }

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
  BeginOperation("WriteText");
  WriteOwnBytes(text, width);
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
