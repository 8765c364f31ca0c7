#include "tests/marlune/marlune_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace marlunetest {

namespace {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void WriteWholeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

}  // namespace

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

std::vector<std::string> Rows(const testsupport::TerminalSession& session, int first, int last) {
  std::vector<std::string> rows;
  for (int row = first; row <= last; ++row) rows.push_back(session.RowText(row));
  return rows;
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

PipedResult RunPiped(const std::string& directory, const std::string& keys) {
  const std::string keysPath = directory + "/keys.in";
  const std::string outPath = directory + "/screen.out";
  const std::string errPath = directory + "/screen.err";
  WriteWholeFile(keysPath, keys);

  PipedResult result;
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    const int in = open(keysPath.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setsid();  // no controlling terminal: the run is piped through and through
    execl(MARLUNE_PATH, MARLUNE_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child < 0) return result;

  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.Output = ReadWholeFile(outPath);
  result.Errors = ReadWholeFile(errPath);
  return result;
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
