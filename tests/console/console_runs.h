// The console's exercise program run through the one terminal run and the one
// piped run of tests/support.
#pragma once

#include <string>

#include "tests/support/piped_run.h"
#include "tests/support/terminal_run.h"

namespace consoletest {

using testsupport::PipedResult;
using testsupport::TerminalRun;

inline constexpr const char* ResetSequence = "\x1b[0m\x1b[?25h";

// The exercise program; its one argument is the script it runs.
inline constexpr const char* ExercisePath = CONSOLE_EXERCISE_PATH;

// The exercise program running script with input on its standard input.
// closedOutput: the reading end of standard output is closed before the start.
inline PipedResult RunPiped(const std::string& script, const std::string& input, bool closedOutput = false) {
  testsupport::PipedOptions options;
  options.ClosedOutput = closedOutput;
  return testsupport::RunPiped(ExercisePath, {script}, input, options);
}

}  // namespace consoletest
