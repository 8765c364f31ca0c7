// Runs of both viewers under test: in a terminal, where the screen is read back
// with its intensities, and piped, with keys on standard input and the output
// in a file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/terminal_session.h"

namespace viewertest {

enum class Program { Marlune, Velnor };
inline constexpr Program BothPrograms[] = {Program::Marlune, Program::Velnor};

const char* PathOf(Program program);
const char* NameOf(Program program);

inline constexpr const char* PausePrompt = "Press any key to continue Esc to stop.";
inline constexpr const char* NamePrompt = " Enter the zipped file: ";

// A program in a terminal of rows x columns, started in directory with arguments.
struct TerminalRun {
  TerminalRun(Program program, const std::string& directory, int rows = 25,
              std::vector<std::string> arguments = {}, int columns = 80);

  // Waits for the banner's pause.
  ::testing::AssertionResult AtBanner();
  // Passes the banner's pause and waits for the prompt.
  ::testing::AssertionResult AtPrompt();
  // Types name and Enter at the prompt, then waits for the pause after the
  // summary screen (velnor; marlune without an archive comment).
  ::testing::AssertionResult AtSummaryPause(const std::string& name = "archive.zip");
  // Waits for text and for the end of the program with exitStatus.
  ::testing::AssertionResult EndsWith(const std::string& text, int exitStatus);

  Program Which;
  testsupport::TerminalSession Session;
};

// The rows first to last, trailing blanks trimmed.
std::vector<std::string> Rows(const testsupport::TerminalSession& session, int first, int last);
// The row's bold cells as they read, every other cell a blank; trailing blanks trimmed.
std::string BoldText(const testsupport::TerminalSession& session, int row);

// The last SGR sequence ("\x1b[...m") the program wrote before the first
// occurrence of text; empty when there is none.
std::string AttributeBefore(const std::string& rawOutput, const std::string& text);

enum class User { Self, WithoutWriteAccess };

struct PipedResult {
  int ExitStatus = -1;  // -1: no end within the time limit; 125: could not become the user asked for
  std::string Output;   // standard output
  std::string Errors;   // standard error
};

// Runs program in directory with keys as its standard input and its output and
// errors going to files, without a controlling terminal. WithoutWriteAccess
// runs as the user nobody when the test runs as root.
PipedResult RunPiped(Program program, const std::string& directory, const std::string& keys,
                     User user = User::Self);
// The same with arguments after the program's name.
PipedResult RunPipedWithArguments(Program program, const std::string& directory, const std::string& keys,
                                  const std::vector<std::string>& arguments, User user = User::Self);

// The keys of a whole velnor run: a key at the banner, the name and Enter, a key
// after the summary.
std::string ListingKeys(const std::string& name = "archive.zip");

std::string ReadWholeFile(const std::string& path);

}  // namespace viewertest
