// The terminal's modes and the process's signals: raw mode entered once and left
// through one idempotent restore that every ending reaches, the break key, the
// signals that end the process, suspend and resume, and a window that changes
// size.
//
// The break key is the terminal's own: raw mode keeps the terminal's signal
// keys on with Ctrl-C as the only one, so Ctrl-C is SIGINT the moment it is
// typed, whatever the program is doing, and the terminal drops the keys typed
// before it. Every other key, Ctrl-Z and Ctrl-\ included, arrives as a byte;
// so does Ctrl-C when SIGINT was ignored at start or the keyboard's terminal is
// not the program's controlling one, and the keyboard then reads it as the
// break. Ctrl-Z's byte stops the program through SuspendProgram.
//
// Every catchable signal whose default ends the process (SIGTERM, SIGHUP,
// SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
// SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP, SIGIO (SIGPOLL),
// SIGPWR, SIGSTKFLT, and SIGRTMIN to SIGRTMAX) puts the terminal back first,
// with async-signal-safe calls only (write and tcsetattr), then ends the
// process by that same signal. A signal ignored when the program started stays
// ignored.
#pragma once

#include <signal.h>

namespace console {

// What a terminal gets at every end, by signal too, before its modes go back:
// the start-up attribute and the cursor visible.
inline constexpr char ResetSequence[] = "\x1b[0m\x1b[?25h";

struct TerminalFacts {
  bool InputIsTerminal = false;
  bool OutputIsTerminal = false;
  bool SuspendAvailable = false;  // Ctrl-Z stops the program (terminal restored)
  // The output terminal takes escape sequences: a terminal of a type that
  // takes them (TypeTakesEscapes).
  bool OutputTakesEscapes = false;
  int Rows = 25;                  // the window: the terminal's size, 80x25 when unknown
  int Columns = 80;
};

// Whether a terminal of type terminalType (the value of TERM, null when it is
// unset) takes escape sequences: every type but an unset or empty one and
// "dumb" (an Emacs shell buffer, a CI log), which get plain text.
bool TypeTakesEscapes(const char* terminalType);

// Which of standard input and output are terminals, whether the output takes
// escape sequences, and the window's size. Changes nothing.
TerminalFacts FindTerminals(bool typeTakesEscapes);

// Raw mode on the keyboard's terminal (no echo, no signals from keys but the
// break, 8-bit), output post-processing off on the screen's terminal, and the
// signal handlers; sets facts.SuspendAvailable.
void SetUpTerminal(TerminalFacts& facts);

// The saved modes back; idempotent and safe before SetUpTerminal.
void RestoreTerminalModes();

// Stops the process as Ctrl-Z does, the terminal restored first; on resume raw
// mode is back and Resumed set: true. Where the process group is orphaned the
// system refuses the stop: raw mode is back at once, Resumed is set (the
// attribute reset went out), and the result is false.
bool SuspendProgram();

// SIGINT arrived (the break key when the keyboard is not in raw mode).
extern volatile sig_atomic_t BreakRequested;
// The program was stopped and resumed: the screen needs repainting.
extern volatile sig_atomic_t Resumed;
// SIGWINCH arrived: the window may have another size.
extern volatile sig_atomic_t WindowChanged;

// The output terminal's size now, as the terminal says it (each side up to
// 65,535); false when it cannot tell.
bool WindowSize(int& rows, int& columns);

}  // namespace console
