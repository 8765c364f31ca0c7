// The console on a Linux terminal, or on plain files and pipes: the screen
// model is the truth, and the output buffer carries what the terminal (or the
// plain-text file) needs to show it.
#include "front/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <vector>

#include "front/code_page_437.h"
#include "front/field_formatting.h"
#include "front/keys.h"
#include "front/run_end.h"
#include "front/screen_model.h"
#include "zipdir/io_stop.h"

namespace front {

namespace {

constexpr std::size_t OutputFlushSize = 64 * 1024;
constexpr std::size_t InputBlockSize = 4096;
constexpr int EscapeWaitMs = 50;
constexpr std::size_t LongestLine = 126;
constexpr int DefaultRows = 25;
constexpr int DefaultColumns = 80;
constexpr int LargestSide = 255;  // positions are 8-bit
constexpr std::size_t LongestKeptSequence = 32;
constexpr uint8_t EscKey = 27, BreakKey = 3, SuspendKey = 26;

constexpr char ResetSequence[] = "\x1b[0m\x1b[?25h";

// A terminal whose modes the console changed, with the modes to put back.
struct SavedTerminal {
  int Fd = -1;
  termios Found{};
  termios Raw{};
};

// State that the signal handlers read or set; written before they are installed.
SavedTerminal Terminals[2];
int TerminalCount = 0;
volatile sig_atomic_t ModesChanged = 0;      // the raw modes are in force
volatile sig_atomic_t OutputToTerminal = 0;  // standard output is a terminal
volatile sig_atomic_t BreakRequested = 0;    // SIGINT arrived
volatile sig_atomic_t Resumed = 0;           // SIGCONT arrived: the screen needs repainting
volatile sig_atomic_t RawWanted = 0;         // between start-up and the restore

enum class TerminalAttribute { Unknown, Startup, Bright, Dim };

struct ConsoleState {
  bool Started = false;
  bool InputIsTerminal = false;
  bool OutputIsTerminal = false;
  bool SuspendAvailable = false;
  ScreenModel Model;
  std::string Output;
  bool OutputFailed = false;
  bool ResetPending = false;  // output went to the terminal since the last reset
  const char* Routine = "StartConsole";

  // Where the terminal's cursor is and which attribute it writes in; 0 or
  // Unknown when the console cannot tell.
  int TerminalRow = 0;
  int TerminalColumn = 0;
  TerminalAttribute Attribute = TerminalAttribute::Unknown;

  // Plain output: rows changed since they were last written out, by stored row
  // (ScreenModel::StoredRow), so that a scroll moves nothing here either.
  std::vector<uint8_t> RowPending;

  unsigned char Input[InputBlockSize];
  std::size_t InputStart = 0;
  std::size_t InputEnd = 0;
  int PendingScanCode = -1;
};

ConsoleState Console;

// ---- Writing the output buffer ----

void WriteAll(const char* routine) {
  std::size_t done = 0;
  while (done < Console.Output.size()) {
    ssize_t count = write(STDOUT_FILENO, Console.Output.data() + done, Console.Output.size() - done);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) {
      pollfd poller{STDOUT_FILENO, POLLOUT, 0};
      poll(&poller, 1, -1);
      continue;
    }
    int error = count < 0 ? errno : EIO;
    Console.OutputFailed = true;
    Console.Output.clear();
    zipdir::RaiseIoStop(error, routine);
  }
  Console.Output.clear();
}

// While a long output is written, the keyboard is not read: a Ctrl-C typed
// meanwhile is looked for in what has arrived, at each full buffer.
void LookForTypedBreak() {
  if (!Console.InputIsTerminal) return;
  pollfd poller{STDIN_FILENO, POLLIN, 0};
  if (poll(&poller, 1, 0) <= 0 || !(poller.revents & POLLIN)) return;
  if (Console.InputStart == Console.InputEnd) Console.InputStart = Console.InputEnd = 0;
  if (Console.InputEnd == InputBlockSize) return;  // keys enough are waiting already
  ssize_t count = read(STDIN_FILENO, Console.Input + Console.InputEnd, InputBlockSize - Console.InputEnd);
  if (count > 0) Console.InputEnd += static_cast<std::size_t>(count);
  if (std::find(Console.Input + Console.InputStart, Console.Input + Console.InputEnd, uint8_t{3}) !=
      Console.Input + Console.InputEnd)
    BreakRequested = 1;
}

void Emit(std::string_view bytes) {
  if (Console.OutputFailed) return;
  Console.Output.append(bytes);
  if (Console.OutputIsTerminal) Console.ResetPending = true;
  if (Console.Output.size() >= OutputFlushSize) {
    WriteAll(Console.Routine);
    LookForTypedBreak();
  }
}

// A piece of output that can join the buffer at once: the buffer stays below
// the flush size with it, so emitted a glyph at a time it would not have been
// written before its end either.
bool FitsBeforeFlush(std::size_t length) { return Console.Output.size() + length < OutputFlushSize; }

// Emit for such a piece.
void EmitUnflushed(const char* bytes, std::size_t length) {
  if (Console.OutputFailed) return;
  Console.Output.append(bytes, length);
  if (Console.OutputIsTerminal) Console.ResetPending = true;
}

// ---- Keeping the terminal in step with the model ----

// Puts the decimal digits of value (0 to 999) at out and returns their end.
char* PutPosition(char* out, int value) {
  if (value >= 100) *out++ = static_cast<char>('0' + value / 100);
  if (value >= 10) *out++ = static_cast<char>('0' + value / 10 % 10);
  *out++ = static_cast<char>('0' + value % 10);
  return out;
}

// ESC [ row ; column H
void EmitCursorPosition(int row, int column) {
  char move[16] = {'\x1b', '['};
  char* end = PutPosition(move + 2, row);
  *end++ = ';';
  end = PutPosition(end, column);
  *end++ = 'H';
  Emit(std::string_view(move, static_cast<std::size_t>(end - move)));
}

void SyncCursor() {
  const ScreenModel& model = Console.Model;
  int row = model.CursorRow, column = model.CursorColumn;
  if (Console.TerminalRow == row && Console.TerminalColumn == column) return;
  if (Console.TerminalRow == row && Console.TerminalColumn != 0 && column == 1) {
    Emit("\r");
  } else if (Console.TerminalRow == row && Console.TerminalColumn == column + 1) {
    Emit("\b");
  } else {
    EmitCursorPosition(row, column);
  }
  Console.TerminalRow = row;
  Console.TerminalColumn = column;
}

void SetTerminalAttribute(TerminalAttribute wanted) {
  if (Console.Attribute == wanted) return;
  switch (wanted) {
    case TerminalAttribute::Startup:
      Emit("\x1b[0m");
      break;
    case TerminalAttribute::Bright:
      Emit("\x1b[1m");
      break;
    case TerminalAttribute::Dim:
      Emit("\x1b[22m");
      break;
    case TerminalAttribute::Unknown:
      return;
  }
  Console.Attribute = wanted;
}

void SyncAttribute() {
  switch (Console.Model.Attribute) {
    case TextAttribute::Startup:
      SetTerminalAttribute(TerminalAttribute::Startup);
      break;
    case TextAttribute::Bright:
      SetTerminalAttribute(TerminalAttribute::Bright);
      break;
    case TextAttribute::Dim:
      SetTerminalAttribute(TerminalAttribute::Dim);
      break;
  }
}

// Draws the whole model anew, after the terminal showed something else (the
// program was suspended and resumed).
void Repaint() {
  const ScreenModel& model = Console.Model;
  Console.Attribute = TerminalAttribute::Unknown;
  SetTerminalAttribute(TerminalAttribute::Startup);
  Emit("\x1b[H\x1b[2J");
  for (int row = 1; row <= model.Rows; ++row) {
    int last = model.Columns;
    while (last > 0 && IsBlankGlyph(model.At(row, last).Glyph)) --last;
    if (last == 0) continue;
    EmitCursorPosition(row, 1);
    for (int column = 1; column <= last; ++column) {
      const ScreenCell& cell = model.At(row, column);
      SetTerminalAttribute(cell.Bold ? TerminalAttribute::Bright : TerminalAttribute::Startup);
      Emit(GlyphUtf8(cell.Glyph));
    }
  }
  // The last cell written may have left a deferred wrap: move explicitly.
  Console.TerminalRow = 0;
  Console.TerminalColumn = 0;
  SyncCursor();
}

// ---- Plain output ----

uint8_t& RowPending(int row) { return Console.RowPending[static_cast<std::size_t>(Console.Model.StoredRow(row))]; }

void WritePlainRow(int row) {
  const ScreenCell* cells = Console.Model.RowCells(row);
  int last = Console.Model.Columns;
  while (last > 0 && IsBlankGlyph(cells[last - 1].Glyph)) --last;
  char line[LargestSide * 3 + 4];
  char* end = line;
  for (int column = 0; column < last; ++column) end = PutGlyph(end, cells[column].Glyph);
  *end++ = '\r';
  *end++ = '\n';
  const auto length = static_cast<std::size_t>(end - line);
  if (FitsBeforeFlush(length)) {
    EmitUnflushed(line, length);
  } else {
    // The row that fills the buffer: written where the buffer passes the flush size.
    for (int column = 0; column < last; ++column) Emit(GlyphUtf8(cells[column].Glyph));
    Emit("\r\n");
  }
  RowPending(row) = false;
}

void WritePendingRows() {
  for (int row = 1; row <= Console.Model.Rows; ++row)
    if (RowPending(row)) WritePlainRow(row);
}

void MarkRowPending(int row) { RowPending(row) = true; }

// ---- Writing bytes through the model ----

// The cursor leaves its row downwards (line feed or wrap).
void NewLine() {
  ScreenModel& model = Console.Model;
  if (!Console.OutputIsTerminal) {
    // A row about to scroll out unwritten goes first.
    if (model.CursorRow == model.Rows && model.Rows > 1 && RowPending(1)) WritePlainRow(1);
    WritePlainRow(model.CursorRow);
  } else {
    SyncCursor();
    Emit("\n");
  }
  bool scrolled = LineFeed(model);
  // The row that scrolled in is blank.
  if (!Console.OutputIsTerminal && scrolled) RowPending(model.Rows) = false;
  if (Console.OutputIsTerminal) Console.TerminalRow = model.CursorRow;
}

void WriteByte(uint8_t byte) {
  ScreenModel& model = Console.Model;
  switch (byte) {
    case 7:
      if (Console.OutputIsTerminal) Emit("\a");
      return;
    case 8:
      BackSpace(model);
      return;
    case 13:
      model.CursorColumn = 1;
      return;
    case 10:
      NewLine();
      return;
    default:
      break;
  }
  if (Console.OutputIsTerminal) {
    SyncCursor();
    SyncAttribute();
    Emit(GlyphUtf8(byte));
  } else {
    MarkRowPending(model.CursorRow);
  }
  StoreGlyph(model, byte);
  if (model.CursorColumn < model.Columns) {
    ++model.CursorColumn;
    if (Console.OutputIsTerminal) ++Console.TerminalColumn;
    return;
  }
  // The wrap happens now, in the model and on the terminal alike.
  model.CursorColumn = 1;
  if (Console.OutputIsTerminal) {
    Emit("\r");
    Console.TerminalColumn = 1;
  }
  NewLine();
}

// Line editing: the cursor one cell back (over a wrap too) and that cell blank.
bool EraseBack() {
  ScreenModel& model = Console.Model;
  if (model.CursorColumn > 1) {
    --model.CursorColumn;
  } else if (model.CursorRow > 1) {
    --model.CursorRow;
    model.CursorColumn = model.Columns;
  } else {
    return false;
  }
  if (Console.OutputIsTerminal) {
    SyncCursor();
    SyncAttribute();
    Emit(" ");
    // A blank in the last column leaves the terminal's wrap deferred: its cursor
    // position is then unknown until the next explicit move.
    Console.TerminalColumn = model.CursorColumn < model.Columns ? model.CursorColumn + 1 : 0;
  } else {
    MarkRowPending(model.CursorRow);
  }
  StoreGlyph(model, ' ');
  return true;
}

// Bytes that show as glyphs, all of them before the last column of the
// cursor's row, so that no wrap can happen: what WriteByte does for each of
// them, done for the run at once (the terminal's cursor and attribute set once,
// the glyphs appended together).
void WriteShownRunToTerminal(const uint8_t* bytes, int count) {
  SyncCursor();
  SyncAttribute();
  ScreenModel& model = Console.Model;
  ScreenCell* cell = model.RowCells(model.CursorRow) + (model.CursorColumn - 1);
  const bool bold = IsBold(model.Attribute);
  char glyphs[LargestSide * 3 + 1];
  char* end = glyphs;
  for (int i = 0; i < count; ++i) {
    end = PutGlyph(end, bytes[i]);
    cell[i] = ScreenCell{bytes[i], bold};
  }
  const auto length = static_cast<std::size_t>(end - glyphs);
  if (!FitsBeforeFlush(length)) {
    // The run that fills the buffer: byte by byte, so that the buffer is
    // written where it passes the flush size (storing the cells again).
    for (int i = 0; i < count; ++i) WriteByte(bytes[i]);
    return;
  }
  EmitUnflushed(glyphs, length);
  Console.TerminalColumn += count;
  model.CursorColumn += count;
}

// WriteByte for each byte in turn.
void WriteRun(const uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    ScreenModel& model = Console.Model;
    // The cells before the last column take a run; the last one wraps.
    const auto room = static_cast<std::size_t>(model.Columns - model.CursorColumn);
    const std::size_t most = std::min(room, count);
    std::size_t shown = 0;
    if (Console.OutputIsTerminal) {
      while (shown < most && !IsActingByte(bytes[shown])) ++shown;
      if (shown > 0) WriteShownRunToTerminal(bytes, static_cast<int>(shown));
    } else {
      // Plain output: stored as they are looked at.
      ScreenCell* cell = model.RowCells(model.CursorRow) + (model.CursorColumn - 1);
      const bool bold = IsBold(model.Attribute);
      for (; shown < most; ++shown) {
        const uint8_t byte = bytes[shown];
        if (IsActingByte(byte)) break;
        cell[shown] = ScreenCell{byte, bold};
      }
      if (shown > 0) {
        MarkRowPending(model.CursorRow);
        model.CursorColumn += static_cast<int>(shown);
      }
    }
    if (shown == 0) {
      WriteByte(*bytes);
      shown = 1;
    }
    bytes += shown;
    count -= shown;
  }
}

// Field padding, written a run at a time.
constexpr std::string_view Blanks = "                                                                ";

void WriteBytes(std::string_view text, int width) {
  for (int pad = width - static_cast<int>(text.size()); pad > 0;) {
    const int blanks = std::min(pad, static_cast<int>(Blanks.size()));
    WriteRun(reinterpret_cast<const uint8_t*>(Blanks.data()), static_cast<std::size_t>(blanks));
    pad -= blanks;
  }
  WriteRun(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// ---- Ending ----

// Async-signal-safe: the terminal's modes back and its attribute reset.
void RestoreModesNow() {
  if (!ModesChanged) return;
  if (OutputToTerminal) {
    ssize_t ignored = write(STDOUT_FILENO, ResetSequence, sizeof ResetSequence - 1);
    (void)ignored;
  }
  for (int i = 0; i < TerminalCount; ++i) tcsetattr(Terminals[i].Fd, TCSADRAIN, &Terminals[i].Found);
  ModesChanged = 0;
}

void EnterRawModesNow() {
  for (int i = 0; i < TerminalCount; ++i) tcsetattr(Terminals[i].Fd, TCSADRAIN, &Terminals[i].Raw);
  ModesChanged = TerminalCount > 0;
}

void DiscardInput() {
  Console.InputStart = Console.InputEnd = 0;
  Console.PendingScanCode = -1;
  if (Console.InputIsTerminal) tcflush(STDIN_FILENO, TCIFLUSH);
}

[[noreturn]] void TakeBreak() {
  BreakRequested = 0;
  DiscardInput();
  try {
    WriteBytes("^C", 0);
    WriteByte(13);
    WriteByte(10);
    WriteAll("Break");
  } catch (const zipdir::IoStop&) {
    // The break ends the run all the same.
  }
  RestoreConsole();
  throw RunEnd{255};
}

// Every operation that writes or reads keys starts here.
void BeginOperation(const char* routine) {
  if (!Console.Started) StartConsole();
  Console.Routine = routine;
  if (Resumed) {
    Resumed = 0;
    if (Console.OutputIsTerminal) Repaint();
  }
  if (BreakRequested) TakeBreak();
}

// ---- Signals ----

void OnBreakSignal(int) { BreakRequested = 1; }

void OnEndingSignal(int signal) {
  RestoreModesNow();
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void InstallHandler(int signal, void (*handler)(int));

void OnStopSignal(int) {
  int savedErrno = errno;
  bool wasRaw = ModesChanged;
  RestoreModesNow();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued.
  InstallHandler(SIGTSTP, OnStopSignal);
  if (wasRaw && RawWanted && !ModesChanged) EnterRawModesNow();
  Resumed = RawWanted;
  errno = savedErrno;
}

void OnContinueSignal(int) {
  int savedErrno = errno;
  // Stopped by SIGSTOP, or resumed after our own stop: raw mode again, and the
  // screen is redrawn from the model at the next operation.
  if (!RawWanted) return;
  if (TerminalCount > 0) EnterRawModesNow();
  Resumed = 1;
  errno = savedErrno;
}

void InstallHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns for a break
  sigaction(signal, &action, nullptr);
}

// A signal that was ignored when the program started (nohup, a background job)
// stays ignored.
bool WasIgnored(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

// ---- Reading keys ----

// Reads a block into the input buffer after what is there. 0 at end of input.
std::size_t ReadBlock() {
  if (Console.InputStart == Console.InputEnd) Console.InputStart = Console.InputEnd = 0;
  if (Console.InputEnd == InputBlockSize) {
    std::copy(Console.Input + Console.InputStart, Console.Input + Console.InputEnd, Console.Input);
    Console.InputEnd -= Console.InputStart;
    Console.InputStart = 0;
  }
  for (;;) {
    ssize_t count = read(STDIN_FILENO, Console.Input + Console.InputEnd, InputBlockSize - Console.InputEnd);
    if (count >= 0) {
      Console.InputEnd += static_cast<std::size_t>(count);
      return static_cast<std::size_t>(count);
    }
    if (errno == EINTR) {
      if (BreakRequested) TakeBreak();
      if (Resumed) {
        Resumed = 0;
        if (Console.OutputIsTerminal) {
          Repaint();
          WriteAll(Console.Routine);
        }
      }
      continue;
    }
    if (errno == EAGAIN) {
      pollfd poller{STDIN_FILENO, POLLIN, 0};
      poll(&poller, 1, -1);
      continue;
    }
    zipdir::RaiseIoStop(errno, Console.Routine);
  }
}

// The next input byte, waiting as long as it takes. The output is written
// first when the input buffer is empty, so that the screen is complete while
// the user decides.
uint8_t NextInputByte() {
  if (Console.InputStart == Console.InputEnd) {
    if (Console.OutputIsTerminal) SyncCursor();
    WriteAll(Console.Routine);
    if (ReadBlock() == 0) zipdir::RaiseIoStop(zipdir::ShortReadError, Console.Routine);
  }
  return Console.Input[Console.InputStart++];
}

// The next input byte if one comes within the escape wait; -1 otherwise.
int InputByteWithin(int milliseconds) {
  if (Console.InputStart == Console.InputEnd) {
    WriteAll(Console.Routine);
    pollfd poller{STDIN_FILENO, POLLIN, 0};
    int ready;
    while ((ready = poll(&poller, 1, milliseconds)) < 0 && errno == EINTR) {
      if (BreakRequested) TakeBreak();
    }
    if (ready <= 0) return -1;
    // End of input here is reported at the next key read.
    if (ReadBlock() == 0) return -1;
  }
  return Console.Input[Console.InputStart];
}

// After an ESC: Esc alone (27), or a sequence, which gives 0 and leaves its
// scan code (0 when unknown) for the next call.
uint8_t DecodeEscape() {
  std::string sequence;
  for (;;) {
    int next = InputByteWithin(EscapeWaitMs);
    if (next < 0) {
      if (sequence.empty()) return EscKey;
      break;  // cut off: an unknown key
    }
    sequence += static_cast<char>(next);
    SequenceState state = ClassifySequence(sequence);
    if (state == SequenceState::Invalid) {
      // That byte is not part of it and stays for the next read.
      sequence.pop_back();
      if (sequence.empty()) return EscKey;
      break;
    }
    ++Console.InputStart;
    if (state == SequenceState::Complete) {
      Console.PendingScanCode = ScanCodeForSequence(sequence);
      return 0;
    }
    // An overlong sequence is read to its end but not kept.
    if (sequence.size() > LongestKeptSequence) sequence.erase(1, 1);
  }
  Console.PendingScanCode = 0;
  return 0;
}

void Suspend() {
  WriteAll(Console.Routine);
  raise(SIGTSTP);
}

uint8_t ReadKey() {
  if (Console.PendingScanCode >= 0) {
    auto code = static_cast<uint8_t>(Console.PendingScanCode);
    Console.PendingScanCode = -1;
    return code;
  }
  for (;;) {
    uint8_t byte = NextInputByte();
    switch (byte) {
      case BreakKey:
        TakeBreak();
      case SuspendKey:
        if (!Console.SuspendAvailable) return byte;
        Suspend();
        if (Resumed) {
          Resumed = 0;
          if (Console.OutputIsTerminal) Repaint();
        }
        continue;
      case EscKey:
        return DecodeEscape();
      case 127:
        return 8;
      default:
        return byte;
    }
  }
}

}  // namespace

// ---- Start and end ----

void StartConsole() {
  if (Console.Started) return;
  Console.Started = true;
  Console.InputIsTerminal = isatty(STDIN_FILENO) == 1;
  Console.OutputIsTerminal = isatty(STDOUT_FILENO) == 1;
  OutputToTerminal = Console.OutputIsTerminal;

  int rows = DefaultRows, columns = DefaultColumns;
  winsize window{};
  if (Console.OutputIsTerminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_row > 0 &&
      window.ws_col > 0) {
    rows = std::min<int>(window.ws_row, LargestSide);
    columns = std::min<int>(window.ws_col, LargestSide);
  }
  ResetModel(Console.Model, rows, columns);
  Console.RowPending.assign(static_cast<std::size_t>(rows), false);
  Console.Output.reserve(OutputFlushSize + 256);

  // The keyboard's terminal in raw mode; output post-processing off on the
  // screen's terminal, so that a line feed only moves down.
  TerminalCount = 0;
  if (Console.InputIsTerminal) {
    SavedTerminal& saved = Terminals[TerminalCount];
    if (tcgetattr(STDIN_FILENO, &saved.Found) == 0) {
      saved.Fd = STDIN_FILENO;
      saved.Raw = saved.Found;
      saved.Raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | PARMRK);
      saved.Raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      saved.Raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
      saved.Raw.c_cflag |= CS8;
      saved.Raw.c_cc[VMIN] = 1;
      saved.Raw.c_cc[VTIME] = 0;
      ++TerminalCount;
    }
  }
  if (Console.OutputIsTerminal) {
    bool sameTerminal = false;
    struct stat input {}, output{};
    if (TerminalCount > 0 && fstat(STDIN_FILENO, &input) == 0 && fstat(STDOUT_FILENO, &output) == 0)
      sameTerminal = input.st_rdev == output.st_rdev;
    if (!sameTerminal) {
      SavedTerminal& saved = Terminals[TerminalCount];
      if (tcgetattr(STDOUT_FILENO, &saved.Found) == 0) {
        saved.Fd = STDOUT_FILENO;
        saved.Raw = saved.Found;
        saved.Raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        ++TerminalCount;
      }
    }
  }

  signal(SIGPIPE, SIG_IGN);
  if (!WasIgnored(SIGINT)) InstallHandler(SIGINT, OnBreakSignal);
  for (int ending : {SIGTERM, SIGHUP, SIGQUIT})
    if (!WasIgnored(ending)) InstallHandler(ending, OnEndingSignal);
  if (Console.InputIsTerminal && TerminalCount > 0 && !WasIgnored(SIGTSTP)) {
    Console.SuspendAvailable = true;
    InstallHandler(SIGTSTP, OnStopSignal);
    InstallHandler(SIGCONT, OnContinueSignal);
  }
  RawWanted = 1;
  EnterRawModesNow();
}

void RestoreConsole() {
  if (!Console.Started) return;
  const char* routine = "RestoreConsole";
  try {
    if (!Console.OutputIsTerminal) WritePendingRows();
    if (Console.OutputIsTerminal && Console.ResetPending) {
      // Pending output ends where the model's cursor is; after a flush the
      // terminal may show more (the I/O stop's report), which stays put.
      if (!Console.Output.empty()) SyncCursor();
      Emit(ResetSequence);
      Console.Attribute = TerminalAttribute::Startup;
    }
    WriteAll(routine);
  } catch (const zipdir::IoStop&) {
    // Nothing more can be shown; the modes are put back all the same.
  }
  Console.ResetPending = false;
  RawWanted = 0;
  // The reset is written now: RestoreModesNow would repeat it.
  if (ModesChanged) {
    for (int i = 0; i < TerminalCount; ++i) tcsetattr(Terminals[i].Fd, TCSADRAIN, &Terminals[i].Found);
    ModesChanged = 0;
  }
}

void FlushConsole() {
  if (!Console.Started) return;
  if (Console.OutputIsTerminal) SyncCursor();
  WriteAll("FlushConsole");
}

// ---- Screen ----

void ClearScreen() {
  BeginOperation("ClearScreen");
  if (Console.OutputIsTerminal) {
    SyncAttribute();
    Emit("\x1b[H\x1b[2J");
    Console.TerminalRow = 1;
    Console.TerminalColumn = 1;
  } else {
    WritePendingRows();
  }
  ClearModel(Console.Model);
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

// ---- Keys and line input ----

uint8_t ReadKeyNoEcho() {
  BeginOperation("ReadKeyNoEcho");
  return ReadKey();
}

void ReadEditedLine(std::string& text, std::size_t capacity) {
  BeginOperation("ReadEditedLine");
  // A scan code left by a key read before belongs to no character.
  Console.PendingScanCode = -1;
  std::string line;
  for (;;) {
    uint8_t key = ReadKey();
    Console.Routine = "ReadEditedLine";
    if (key == 0) {
      Console.PendingScanCode = -1;
    } else if (key == 13 || key == 10) {
      WriteByte(13);
      WriteByte(10);
      break;
    } else if (key == 8) {
      if (!line.empty()) {
        line.pop_back();
        EraseBack();
      }
    } else if (key == EscKey) {
      for (; !line.empty(); line.pop_back()) EraseBack();
    } else if (key >= 32) {
      if (line.size() < LongestLine) {
        line += static_cast<char>(key);
        WriteByte(key);
      }
    }
  }
  text = line.substr(0, std::min(capacity, line.size()));
}

// ---- Text and numbers ----

void WriteText(std::string_view text, int width) {
  BeginOperation("WriteText");
  WriteBytes(text, width);
}

void WriteOutsideText(std::string_view text, TextEncoding, int width) {
  BeginOperation("WriteOutsideText");
  WriteBytes(text, width);
}

void WriteChar(char character, int width) {
  BeginOperation("WriteChar");
  WriteBytes(std::string_view(&character, 1), width);
}

void WriteNumber(uint64_t value, int width) {
  BeginOperation("WriteNumber");
  WriteBytes(DecimalText(value), width);
}

void WriteFixed(double value, int width, int decimals) {
  BeginOperation("WriteFixed");
  WriteBytes(FixedText(value, decimals), width);
}

void WriteLineEnd() {
  BeginOperation("WriteLineEnd");
  WriteByte(13);
  WriteByte(10);
}

}  // namespace front
