// The terminal's modes and the process's signals: raw mode entered once and left
// through one idempotent restore that every ending reaches, the break key, the
// signals that end the process, and suspend and resume.
#pragma once

#include <signal.h>

namespace front {

struct TerminalFacts {
  bool InputIsTerminal = false;
  bool OutputIsTerminal = false;
  bool SuspendAvailable = false;  // Ctrl-Z stops the program (terminal restored)
  int Rows = 25;                  // the window: the terminal's size, 80x25 when unknown
  int Columns = 80;
};

// Raw mode on the keyboard's terminal (no echo, no signals from keys, 8-bit),
// output post-processing off on the screen's terminal, and the signal handlers.
TerminalFacts SetUpTerminal();

// The saved modes back; idempotent and safe before SetUpTerminal.
void RestoreTerminalModes();

// Stops the process as Ctrl-Z does; on resume raw mode is back and Resumed set.
void SuspendProgram();

// SIGINT arrived (the break key when the keyboard is not in raw mode).
extern volatile sig_atomic_t BreakRequested;
// The program was stopped and resumed: the screen needs repainting.
extern volatile sig_atomic_t Resumed;

}  // namespace front
