// Raw mode, its one restore, and the signal handlers that reach it.
#include "console/terminal.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace console {

volatile sig_atomic_t BreakRequested = 0;
volatile sig_atomic_t Resumed = 0;
volatile sig_atomic_t WindowChanged = 0;

namespace {

constexpr int DefaultRows = 25;
constexpr int DefaultColumns = 80;

// The catchable signals whose default action ends the process, beside SIGINT
// (the break) and SIGPIPE (ignored: a closed pipe is a failed write), and
// beside the real-time signals, which all end it.
constexpr int NamedEndingSignals[] = {
    SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGABRT,
    SIGSEGV, SIGBUS, SIGFPE,  SIGILL,  SIGSYS,  SIGTRAP, SIGIO,     // SIGPOLL is SIGIO
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Calls visit for every catchable signal whose default ends the process.
template <typename Visit>
void ForEachEndingSignal(Visit visit) {
  for (int signal : NamedEndingSignals) visit(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) visit(signal);
}

// The break key, the one signal key raw mode keeps.
constexpr cc_t BreakCharacter = 3;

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
volatile sig_atomic_t OutputTakesEscapes = 0;  // standard output is a terminal that takes them
volatile sig_atomic_t RawWanted = 0;         // between start-up and the restore
volatile sig_atomic_t Continued = 0;         // SIGCONT came since the stop began
volatile sig_atomic_t StopTookPlace = 0;     // the last SIGTSTP stopped the process
sigset_t EndingSignalSet;                    // blocked while one of them is handled

// Sets modes on a terminal; a signal that interrupts the drain (a resize)
// does not keep them from being set.
void SetModes(int fd, const termios& modes) {
  while (tcsetattr(fd, TCSADRAIN, &modes) != 0 && errno == EINTR) {
  }
}

void PutModesBack() {
  for (int i = 0; i < TerminalCount; ++i) SetModes(Terminals[i].Fd, Terminals[i].Found);
  ModesChanged = 0;
}

// Async-signal-safe: the terminal's attribute reset and its modes back.
void RestoreModesNow() {
  if (!ModesChanged) return;
  if (OutputTakesEscapes) {
    ssize_t ignored = write(STDOUT_FILENO, ResetSequence, sizeof ResetSequence - 1);
    (void)ignored;
  }
  PutModesBack();
}

void EnterRawModesNow() {
  for (int i = 0; i < TerminalCount; ++i) SetModes(Terminals[i].Fd, Terminals[i].Raw);
  ModesChanged = TerminalCount > 0;
}

// Inside the handler of signal: its default action now, unblocked (ending or
// stopping the process); async-signal-safe.
void RaiseWithDefaultAction(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

void OnBreakSignal(int) { BreakRequested = 1; }

void OnWindowSignal(int) { WindowChanged = 1; }

// The terminal back, then the default action of the signal: the process ends
// as that signal ends it. The other ending signals are blocked meanwhile (the
// handler's mask), so that one restore runs at a time.
void OnEndingSignal(int signal) {
  RestoreModesNow();
  RaiseWithDefaultAction(signal);
  _exit(128 + signal);
}

void InstallHandler(int signal, void (*handler)(int), struct sigaction* found = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  if (handler == OnEndingSignal) {
    action.sa_mask = EndingSignalSet;
  } else {
    sigemptyset(&action.sa_mask);
  }
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns for a break or a resize
  sigaction(signal, &action, found);
}

// The terminal back, then the stop. The default action returns at once,
// without a stop, where the process group is orphaned (no job-control shell
// would ever continue it): then no SIGCONT came, and StopTookPlace says so.
void OnStopSignal(int) {
  int savedErrno = errno;
  bool wasRaw = ModesChanged;
  RestoreModesNow();
  Continued = 0;
  RaiseWithDefaultAction(SIGTSTP);
  // Continued, or refused.
  StopTookPlace = Continued;
  InstallHandler(SIGTSTP, OnStopSignal);
  if (wasRaw && RawWanted && !ModesChanged) EnterRawModesNow();
  // The attribute reset went out either way: the screen is drawn anew.
  Resumed = RawWanted;
  errno = savedErrno;
}

void OnContinueSignal(int) {
  int savedErrno = errno;
  Continued = 1;
  // Stopped by SIGSTOP, or resumed after our own stop: raw mode again, and the
  // screen is redrawn from the model at the next operation.
  if (!RawWanted) return;
  if (TerminalCount > 0) EnterRawModesNow();
  Resumed = 1;
  errno = savedErrno;
}

// A signal that was ignored when the program started (nohup, a background job)
// stays ignored.
bool WasIgnored(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

// Ctrl-C is SIGINT only where the terminal sends it to this program: not with
// SIGINT ignored (a background job of a script), nor from a terminal that is
// not the program's controlling one, whose SIGINT goes to another process
// group or to none. There it stays a key that the keyboard reads as the break.
bool BreakComesBySignal(const TerminalFacts& facts) {
  return !WasIgnored(SIGINT) && (!facts.InputIsTerminal || tcgetpgrp(STDIN_FILENO) == getpgrp());
}

// The keyboard's terminal: no echo, no line editing, no signal keys but the
// break's when it comes by signal, 8-bit, no output post-processing.
void SaveKeyboardModes(bool breakBySignal) {
  SavedTerminal& saved = Terminals[TerminalCount];
  if (tcgetattr(STDIN_FILENO, &saved.Found) != 0) return;
  saved.Fd = STDIN_FILENO;
  saved.Raw = saved.Found;
  saved.Raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | PARMRK);
  saved.Raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  saved.Raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN | NOFLSH);
  if (breakBySignal) {
    // Signal keys on for the break alone: Ctrl-C is SIGINT, and the terminal
    // discards what was typed before it.
    saved.Raw.c_lflag |= ISIG;
    saved.Raw.c_cc[VINTR] = BreakCharacter;
    saved.Raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    saved.Raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  }
  saved.Raw.c_cflag |= CS8;
  saved.Raw.c_cc[VMIN] = 1;
  saved.Raw.c_cc[VTIME] = 0;
  ++TerminalCount;
}

// The screen's terminal, when it is another one: output post-processing off,
// so that a line feed only moves down.
void SaveScreenModes() {
  struct stat input {}, output{};
  if (TerminalCount > 0 && fstat(STDIN_FILENO, &input) == 0 && fstat(STDOUT_FILENO, &output) == 0 &&
      input.st_rdev == output.st_rdev)
    return;
  SavedTerminal& saved = Terminals[TerminalCount];
  if (tcgetattr(STDOUT_FILENO, &saved.Found) != 0) return;
  saved.Fd = STDOUT_FILENO;
  saved.Raw = saved.Found;
  saved.Raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  ++TerminalCount;
}

// The break, every signal that ends the process, a new window size, and the
// stop and resume where the keyboard's modes change. A signal ignored at
// start stays ignored.
// The handler of every ending signal, one call each: the signals are blocked
// while the handlers go in, and one that was ignored gets its SIG_IGN back
// before they are unblocked (which also drops it, had it come meanwhile).
void InstallEndingHandlers() {
  sigemptyset(&EndingSignalSet);
  ForEachEndingSignal([](int ending) { sigaddset(&EndingSignalSet, ending); });
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &EndingSignalSet, &previous);
  ForEachEndingSignal([](int ending) {
    struct sigaction found {};
    InstallHandler(ending, OnEndingSignal, &found);
    if (found.sa_handler == SIG_IGN) sigaction(ending, &found, nullptr);
  });
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void InstallHandlers(TerminalFacts& facts) {
  signal(SIGPIPE, SIG_IGN);
  if (!WasIgnored(SIGINT)) InstallHandler(SIGINT, OnBreakSignal);
  // Without a terminal whose modes changed an ending signal has nothing to
  // put back, and its default action ends the process as the handler would.
  if (TerminalCount > 0) InstallEndingHandlers();
  if (facts.OutputTakesEscapes) InstallHandler(SIGWINCH, OnWindowSignal);
  if (facts.InputIsTerminal && TerminalCount > 0 && !WasIgnored(SIGTSTP)) {
    facts.SuspendAvailable = true;
    InstallHandler(SIGTSTP, OnStopSignal);
    InstallHandler(SIGCONT, OnContinueSignal);
  }
}

}  // namespace

bool WindowSize(int& rows, int& columns) {
  winsize window{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) != 0 || window.ws_row == 0 || window.ws_col == 0) return false;
  rows = window.ws_row;
  columns = window.ws_col;
  return true;
}

bool TypeTakesEscapes(const char* terminalType) {
  return terminalType != nullptr && terminalType[0] != '\0' && std::strcmp(terminalType, "dumb") != 0;
}

TerminalFacts FindTerminals(bool typeTakesEscapes) {
  TerminalFacts facts;
  facts.InputIsTerminal = isatty(STDIN_FILENO) == 1;
  facts.OutputIsTerminal = isatty(STDOUT_FILENO) == 1;
  facts.OutputTakesEscapes = facts.OutputIsTerminal && typeTakesEscapes;
  facts.Rows = DefaultRows;
  facts.Columns = DefaultColumns;
  if (facts.OutputIsTerminal) WindowSize(facts.Rows, facts.Columns);
  return facts;
}

void SetUpTerminal(TerminalFacts& facts) {
  OutputTakesEscapes = facts.OutputTakesEscapes;
  TerminalCount = 0;
  if (facts.InputIsTerminal) SaveKeyboardModes(BreakComesBySignal(facts));
  if (facts.OutputIsTerminal) SaveScreenModes();
  InstallHandlers(facts);
  RawWanted = 1;
  EnterRawModesNow();
}

void RestoreTerminalModes() {
  RawWanted = 0;
  if (ModesChanged) PutModesBack();
}

bool SuspendProgram() {
  StopTookPlace = 0;
  raise(SIGTSTP);
  return StopTookPlace != 0;
}

}  // namespace console
