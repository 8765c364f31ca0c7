#include "tests/marlune/marlune_run.h"

#include <chrono>

namespace marlunetest {

TerminalRun::TerminalRun(const std::string& archiveBytes, int rows)
    : File(archiveBytes), Session(MARLUNE_PATH, {}, rows, 80, File.Directory) {}

::testing::AssertionResult TerminalRun::OpenToSummary() {
  if (!Session.WaitForText(PausePrompt)) return ::testing::AssertionFailure() << "no banner pause";
  Session.SendKeys(" ");
  if (!Session.WaitForText("Enter the zipped file:")) {
    return ::testing::AssertionFailure() << "no prompt:\n" << Session.ScreenText();
  }
  Session.SendKeys("archive.zip\r");
  if (!Session.WaitForText("Size of comment")) {
    return ::testing::AssertionFailure() << "no summary:\n" << Session.ScreenText();
  }
  // The summary ends in the comment question or in the pause prompt; the
  // banner's prompt went with the summary's clearing of the screen.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    Session.Settle(20);
    const std::string screen = Session.ScreenText();
    if (screen.find("Y/N?") != std::string::npos || screen.find(PausePrompt) != std::string::npos) {
      return ::testing::AssertionSuccess();
    }
  }
  return ::testing::AssertionFailure() << "summary does not end:\n" << Session.ScreenText();
}

::testing::AssertionResult TerminalRun::NextScreen(uint32_t number, uint32_t total) {
  Session.SendKeys(" ");
  const std::string line = "File Number: " + std::to_string(number) + " of " + std::to_string(total);
  if (!Session.WaitForText(line)) {
    return ::testing::AssertionFailure() << "no \"" << line << "\":\n" << Session.ScreenText();
  }
  if (!Session.WaitForText(PausePrompt)) {
    return ::testing::AssertionFailure() << "no pause after entry " << number << ":\n"
                                         << Session.ScreenText();
  }
  Session.Settle(50);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult TerminalRun::FinishWith(const std::string& message, int exitStatus) {
  Session.SendKeys(" ");
  if (!Session.WaitForText(message)) {
    return ::testing::AssertionFailure() << "no \"" << message << "\":\n" << Session.ScreenText();
  }
  const int status = Session.WaitForExit();
  if (status != exitStatus) {
    return ::testing::AssertionFailure() << "exit status " << status << ", expected " << exitStatus;
  }
  return ::testing::AssertionSuccess();
}

bool RowIsNotBold(const testsupport::TerminalSession& session, int row, int first) {
  for (int column = first; column <= 80; ++column) {
    if (session.Cell(row, column).Bold) return false;
  }
  return true;
}

bool RowIsBold(const testsupport::TerminalSession& session, int row) {
  for (int column = 1; column <= 80; ++column) {
    const testsupport::CellView cell = session.Cell(row, column);
    if (cell.Glyph != " " && !cell.Bold) return false;
  }
  return true;
}

std::string KeysToFirstScreen(const std::string& name) { return " " + name + "\n "; }

testsupport::CentralEntry PlainEntry(const std::string& name) {
  testsupport::CentralEntry entry;
  entry.Name = name;
  entry.CompressedSize = 50;
  entry.UncompressedSize = 100;
  return entry;
}

}  // namespace marlunetest
