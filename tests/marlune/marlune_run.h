// Runs of the detail viewer under test: in a terminal, from the banner up to
// the detail screens, and piped, with keys on standard input.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/viewer_run.h"
#include "tests/support/terminal_session.h"
#include "tests/support/zip_fixture.h"

namespace marlunetest {

using viewertest::PausePrompt;
using viewertest::PipedResult;
using viewertest::Rows;
inline constexpr const char* Rule54 = "------------------------------------------------------";

// marlune in a terminal, in the directory of a temporary archive.zip.
struct TerminalRun {
  explicit TerminalRun(const std::string& archiveBytes, int rows = 25);

  // Passes the banner's pause, types the archive's name and waits for the end
  // of the summary screen (the comment question or the pause prompt).
  ::testing::AssertionResult OpenToSummary();
  // A key at the pause; waits for the screen of entry number of total and its
  // pause prompt.
  ::testing::AssertionResult NextScreen(uint32_t number, uint32_t total);
  // A key at the last pause; waits for message and the program's end.
  ::testing::AssertionResult FinishWith(const std::string& message, int exitStatus);

  testsupport::TempFile File;
  testsupport::TerminalSession Session;
};

// True when no cell of row from column first on (to the last column) is bold.
bool RowIsNotBold(const testsupport::TerminalSession& session, int row, int first = 1);
// True when every non-blank cell of row is bold.
bool RowIsBold(const testsupport::TerminalSession& session, int row);

// Runs marlune in directory with keys as its standard input and its output
// going to a file.
inline PipedResult RunPiped(const std::string& directory, const std::string& keys) {
  return viewertest::RunPiped(viewertest::Program::Marlune, directory, keys);
}

// The keys that bring a piped run past the banner, the prompt and the summary.
std::string KeysToFirstScreen(const std::string& name = "archive.zip");

// One plain entry: a deflated file named name.
testsupport::CentralEntry PlainEntry(const std::string& name);

}  // namespace marlunetest
