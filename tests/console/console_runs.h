// Runs of the console exercise program for the end-to-end tests: in a
// terminal, and with pipes on standard input and output.
#pragma once

#include <string>

#include "tests/support/terminal_session.h"

namespace consoletest {

inline constexpr const char* ResetSequence = "\x1b[0m\x1b[?25h";

// The exercise program in an 80x25 terminal, running script.
struct TerminalRun {
  explicit TerminalRun(const std::string& script, int rows = 25, int columns = 80)
      : Session(CONSOLE_EXERCISE_PATH, {script}, rows, columns) {}
  testsupport::TerminalSession Session;
};

struct PipedResult {
  int ExitStatus = -1;  // 128 + signal when a signal ended it, -1 on timeout
  std::string Output;
  std::string Errors;
};

// The exercise program with input on a pipe as its standard input and its
// standard output and error read through pipes. closedOutput: the reading end
// of standard output is closed before the program starts.
PipedResult RunPiped(const std::string& script, const std::string& input, bool closedOutput = false);

}  // namespace consoletest
