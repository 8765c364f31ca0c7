// Screen output: the console's operations on the screen model, and the one
// buffer that carries its rendering to standard output, written with one
// write loop before every key read that has to wait, when it passes 64 KiB,
// and at the end.
#include "front/console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "front/console_internals.h"
#include "front/field_formatting.h"
#include "front/keyboard.h"
#include "front/run_end.h"
#include "front/screen_model.h"
#include "front/screen_rendering.h"
#include "front/terminal.h"
#include "zipdir/io_stop.h"

namespace front {

namespace {

constexpr std::size_t OutputFlushSize = 64 * 1024;

// What the end of a run sends a terminal: the start-up attribute and the
// cursor visible.
constexpr char ResetSequence[] = "\x1b[0m\x1b[?25h";

struct ConsoleState {
  bool Started = false;
  bool OutputIsTerminal = false;
  ScreenModel Model;
  std::string Output;
  bool OutputFailed = false;
  bool ResetPending = false;  // output went to the terminal since the last reset
  const char* Routine = "StartConsole";
};

ConsoleState Console;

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
    if (count < 0 && errno == EINTR) continue;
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
    zipdir::RaiseIoStop(error, routine);
  }
  Console.Output.clear();
}

// After each operation that wrote: a full buffer goes out.
void EndOutput() {
  if (Console.OutputFailed) {
    Console.Output.clear();
    return;
  }
  if (Console.Output.size() < OutputFlushSize) return;
  WriteAll(Console.Routine);
  LookForTypedBreak();
}

// ---- Writing text through the model ----

// Field padding: blanks before a text of fewer columns than width.
void PadTo(int width, int columns) {
  for (int pad = width - columns; pad > 0; --pad) PutOwnByte(Console.Model, ' ');
}

void WriteOwnBytes(std::string_view text, int width) {
  PadTo(width, static_cast<int>(text.size()));
  for (char byte : text) PutOwnByte(Console.Model, static_cast<uint8_t>(byte));
  EndOutput();
}

}  // namespace

// ---- Shared with the keyboard ----

void BeginOperation(const char* routine) {
  if (!Console.Started) StartConsole();
  Console.Routine = routine;
  RepaintIfResumed();
  if (BreakRequested) TakeBreak();
}

const char* CurrentRoutine() { return Console.Routine; }

void WriteOutPending() {
  RenderChanges(Console.Model);
  WriteAll(Console.Routine);
}

void RepaintIfResumed() {
  if (!Resumed) return;
  Resumed = 0;
  Repaint(Console.Model);
  WriteAll(Console.Routine);
}

void TakeBreak() {
  BreakRequested = 0;
  DiscardTypedKeys();
  try {
    for (char byte : std::string_view("^C\r\n")) PutOwnByte(Console.Model, static_cast<uint8_t>(byte));
    RenderChanges(Console.Model);
    WriteAll("Break");
  } catch (const zipdir::IoStop&) {
    // The break ends the run all the same.
  }
  RestoreConsole();
  throw RunEnd{255};
}

ScreenPosition CursorPosition() {
  return {Console.Model.CursorRow, Console.Model.CursorColumn, Console.Model.ScrollCount};
}

void EraseBackTo(const ScreenPosition& position) {
  const auto scrolled = static_cast<int64_t>(Console.Model.ScrollCount - position.ScrollCount);
  const int64_t row = position.Row - scrolled;
  EraseBackTo(Console.Model, row < 1 ? 0 : static_cast<int>(row), position.Column);
  EndOutput();
}

// ---- Start and end ----

void StartConsole() {
  if (Console.Started) return;
  Console.Started = true;
  const TerminalFacts facts = SetUpTerminal();
  Console.OutputIsTerminal = facts.OutputIsTerminal;
  ResetModel(Console.Model, facts.Rows, facts.Columns,
             facts.OutputIsTerminal ? Rendering::Terminal : Rendering::Plain, &Console.Output);
  Console.Output.reserve(OutputFlushSize + 4096);
  SetUpKeyboard(facts);
}

void RestoreConsole() {
  if (!Console.Started) return;
  try {
    RenderChangedRows(Console.Model);
    if (Console.OutputIsTerminal && (Console.ResetPending || !Console.Output.empty())) {
      // Pending output ends where the model's cursor is; after a flush the
      // terminal may show more (the I/O stop's report), which stays put.
      if (!Console.Output.empty() || HasChanges(Console.Model)) RenderChanges(Console.Model);
      Console.Output += ResetSequence;
      Console.Model.PenKnown = false;
    }
    WriteAll("RestoreConsole");
  } catch (const zipdir::IoStop&) {
    // Nothing more can be shown; the modes are put back all the same.
  }
  Console.ResetPending = false;
  RestoreTerminalModes();
}

void FlushConsole() {
  if (!Console.Started) return;
  RenderChanges(Console.Model);
  WriteAll("FlushConsole");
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
  WriteOwnBytes(DecimalText(value), width);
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

}  // namespace front
