// A program under test in a pseudo-terminal whose screen is read back through
// libvterm, with the steps of a viewer's run (banner, prompt, summary, detail
// screens, ending) as helpers on it. Every end-to-end suite runs its programs
// through this one type: the viewers, and the console's exercise program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/terminal_session.h"
#include "tests/support/zip_fixture.h"

namespace testsupport {

enum class Program { Marlune, Velnor };
inline constexpr Program BothPrograms[] = {Program::Marlune, Program::Velnor};

const char* PathOf(Program program);
const char* NameOf(Program program);

inline constexpr const char* PausePrompt = "Press any key to continue Esc to stop.";
inline constexpr const char* NamePrompt = " Enter the zipped file: ";

// The bytes of an archive that a run puts, as archive.zip, in a temporary
// directory of its own and starts in.
struct ArchiveBytes {
  std::string Bytes;
};

struct TerminalRun {
  // The program at path with arguments, in directory (the current one when
  // empty), in a rows x columns window with TERM=terminalType.
  TerminalRun(const std::string& path, std::vector<std::string> arguments, const std::string& directory = "",
              int rows = 25, int columns = 80, const std::string& terminalType = "xterm-256color");
  // A viewer started in directory.
  TerminalRun(Program program, const std::string& directory, int rows = 25,
              std::vector<std::string> arguments = {}, int columns = 80);
  // A viewer started beside a temporary archive.zip that holds archive.
  TerminalRun(Program program, const ArchiveBytes& archive, int rows = 25);

  // Waits for the banner's pause.
  ::testing::AssertionResult AtBanner();
  // Passes the banner's pause and waits for the prompt.
  ::testing::AssertionResult AtPrompt();
  // Types name and Enter at the prompt, then waits for the pause after the
  // summary screen (velnor; marlune without an archive comment).
  ::testing::AssertionResult AtSummaryPause(const std::string& name = "archive.zip");
  // Types name and Enter at the prompt, then waits for the end of the summary
  // screen: the comment question or the pause prompt.
  ::testing::AssertionResult OpenToSummary(const std::string& name = "archive.zip");
  // A key at the pause; waits for marlune's screen of entry number of total
  // and its pause prompt.
  ::testing::AssertionResult NextScreen(uint32_t number, uint32_t total);
  // A key at the last pause; waits for message and the program's end.
  ::testing::AssertionResult FinishWith(const std::string& message, int exitStatus);
  // Waits for text and for the end of the program with exitStatus.
  ::testing::AssertionResult EndsWith(const std::string& text, int exitStatus);

  std::string Name;                // the program's name, for the messages of failed steps
  std::unique_ptr<TempFile> File;  // the temporary archive the run was started beside, if any
  TerminalSession Session;
};

// The pauses of a run of TwoEntryArchive's archive: the banner's, the
// summary's, marlune's first entry screen of two.
enum class Pause { Banner, Summary, Detail };
// Brings run to where and waits there.
::testing::AssertionResult ReachPause(TerminalRun& run, Pause where);

// The rows first to last, trailing blanks trimmed.
std::vector<std::string> Rows(const TerminalSession& session, int first, int last);
// The row's bold cells as they read, every other cell a blank; trailing blanks trimmed.
std::string BoldText(const TerminalSession& session, int row);
// True when no cell of row from column first on (to column 80) is bold.
bool RowIsNotBold(const TerminalSession& session, int row, int first = 1);
// True when every non-blank cell of row is bold.
bool RowIsBold(const TerminalSession& session, int row);

// The last SGR sequence ("\x1b[...m") the program wrote before the first
// occurrence of text; empty when there is none.
std::string AttributeBefore(const std::string& rawOutput, const std::string& text);

}  // namespace testsupport
