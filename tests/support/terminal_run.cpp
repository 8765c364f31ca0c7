/*
 * Drives a viewer in a terminal session from one pause to the next. Each step sends its key, waits
 * for text that proves the new screen has come, then lets the session settle, and reports a
 * failure together with the screen as it stood. The steps build on one another: the summary needs
 * the prompt, which needs the banner, so a run calls just one of them from the start and then goes
 * on with NextScreen and FinishWith. The functions at the end read text and intensity from the
 * screen or the raw output.
 */
#include "tests/support/terminal_run.h"

#include <cctype>
#include <chrono>
#include <utility>

namespace testsupport {

namespace {

// "/a/b" gives "b"; a path without a slash comes back whole.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Settles until the screen holds one of texts, for up to 5 s.
bool SettlesWithOneOf(TerminalSession& session, const std::vector<std::string>& texts) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    // The screen is read only after a quiet spell, so a half-drawn one is less likely to be
    // judged.
    session.Settle(20);
    const std::string screen = session.ScreenText();
    for (const std::string& text : texts) {
      if (screen.find(text) != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace

const char* PathOf(Program program) { return program == Program::Velnor ? VELNOR_PATH : MARLUNE_PATH; }

const char* NameOf(Program program) { return program == Program::Velnor ? "velnor" : "marlune"; }

TerminalRun::TerminalRun(const std::string& path, std::vector<std::string> arguments,
                         const std::string& directory, int rows, int columns, const std::string& terminalType)
    : Name(BaseName(path)), Session(path, std::move(arguments), rows, columns, directory, terminalType) {}

TerminalRun::TerminalRun(Program program, const std::string& directory, int rows,
                         std::vector<std::string> arguments, int columns)
    : Name(NameOf(program)), Session(PathOf(program), std::move(arguments), rows, columns, directory) {}

// Session starts in File->Directory, so the class must declare File before Session: members are
// built in the order of declaration, whatever the order here.
TerminalRun::TerminalRun(Program program, const ArchiveBytes& archive, int rows)
    : Name(NameOf(program)),
      File(std::make_unique<TempFile>(archive.Bytes)),
      Session(PathOf(program), {}, rows, 80, File->Directory) {}

::testing::AssertionResult TerminalRun::AtBanner() {
  if (!Session.WaitForText(PausePrompt)) {
    return ::testing::AssertionFailure() << "no banner pause:\n" << Session.ScreenText();
  }
  Session.Settle(30);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult TerminalRun::AtPrompt() {
  // The first step that fails is handed back as it is, so the message names the pause that was
  // missed.
  if (auto banner = AtBanner(); !banner) return banner;
  Session.SendKeys(" ");
  // The screen is read with trailing blanks trimmed.
  if (!Session.WaitForText(" Enter the zipped file:")) {
    return ::testing::AssertionFailure() << "no prompt:\n" << Session.ScreenText();
  }
  Session.Settle(30);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult TerminalRun::AtSummaryPause(const std::string& name) {
  if (auto prompt = AtPrompt(); !prompt) return prompt;
  Session.SendKeys(name + "\r");
  // "Size of comment" is awaited first because the banner ends in the same pause text, which alone
  // could match the old screen. Use this only where the summary asks no question; with a comment
  // to view, OpenToSummary is the one that stops at Y/N.
  if (!Session.WaitForText("Size of comment") || !Session.WaitForText(PausePrompt)) {
    return ::testing::AssertionFailure() << "no summary pause:\n" << Session.ScreenText();
  }
  Session.Settle(30);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult TerminalRun::OpenToSummary(const std::string& name) {
  if (auto prompt = AtPrompt(); !prompt) return prompt;
  Session.SendKeys(name + "\r");
  if (!Session.WaitForText("Size of comment")) {
    return ::testing::AssertionFailure() << "no summary:\n" << Session.ScreenText();
  }
  // The banner's pause prompt went with the summary's clearing of the screen.
  if (!SettlesWithOneOf(Session, {"Y/N?", PausePrompt})) {
    return ::testing::AssertionFailure() << "summary does not end:\n" << Session.ScreenText();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult TerminalRun::NextScreen(uint32_t number, uint32_t total) {
  // The program must be at a pause when this is called, since the blank is what ends that pause.
  // The number in the line tells the new screen from the previous one.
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

::testing::AssertionResult ReachPause(TerminalRun& run, Pause where) {
  if (where == Pause::Banner) return run.AtBanner();
  // Returns for a failure as well as for a summary that was the goal; only the pause at the first
  // entry goes on.
  if (auto summary = run.AtSummaryPause(); !summary || where == Pause::Summary) return summary;
  run.Session.SendKeys(" ");
  // The archive must hold exactly two entries for this text to appear.
  if (!run.Session.WaitForText("File Number: 1 of 2")) {
    return ::testing::AssertionFailure() << "no first entry:\n" << run.Session.ScreenText();
  }
  run.Session.Settle(30);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult TerminalRun::FinishWith(const std::string& message, int exitStatus) {
  Session.SendKeys(" ");
  return EndsWith(message, exitStatus);
}

::testing::AssertionResult TerminalRun::EndsWith(const std::string& text, int exitStatus) {
  // An empty text skips the wait and checks the exit status alone.
  if (!text.empty() && !Session.WaitForText(text)) {
    return ::testing::AssertionFailure() << "no \"" << text << "\":\n" << Session.ScreenText();
  }
  const int status = Session.WaitForExit();
  if (status != exitStatus) {
    return ::testing::AssertionFailure() << Name << " exit status " << status << ", expected " << exitStatus
                                         << ":\n"
                                         << Session.ScreenText();
  }
  return ::testing::AssertionSuccess();
}

// Both ends are included; first greater than last gives an empty list.
std::vector<std::string> Rows(const TerminalSession& session, int first, int last) {
  std::vector<std::string> rows;
  for (int row = first; row <= last; ++row) rows.push_back(session.RowText(row));
  return rows;
}

std::string BoldText(const TerminalSession& session, int row) {
  std::string text;
  for (int column = 1; column <= 80; ++column) {
    const CellView cell = session.Cell(row, column);
    // Cells that are not bold become blanks, so the bold text keeps its place in the row.
    text += cell.Bold ? cell.Glyph : " ";
  }
  // For a row without bold text find_last_not_of gives npos, and npos + 1 wraps to 0, which erases
  // everything.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool RowIsNotBold(const TerminalSession& session, int row, int first) {
  for (int column = first; column <= 80; ++column) {
    // Blank cells count here: a bold blank also makes the answer false. Columns before first are
    // not looked at.
    if (session.Cell(row, column).Bold) return false;
  }
  return true;
}

bool RowIsBold(const TerminalSession& session, int row) {
  for (int column = 1; column <= 80; ++column) {
    const CellView cell = session.Cell(row, column);
    // Blanks are passed over, so an empty row counts as bold; check its text as well where that
    // matters.
    if (cell.Glyph != " " && !cell.Bold) return false;
  }
  return true;
}

// Searches backwards from the first occurrence of text for the nearest sequence that sets
// attributes, and returns it whole. With ESC[1m, then ESC[4;2H, then the text, the cursor move
// ends in H and is passed over, and ESC[1m is returned. The result is empty when the text or such
// a sequence is not found.
std::string AttributeBefore(const std::string& rawOutput, const std::string& text) {
  const std::size_t end = rawOutput.find(text);
  if (end == std::string::npos) return "";
  for (std::size_t at = rawOutput.rfind("\x1b[", end); at != std::string::npos && at > 0;
       at = rawOutput.rfind("\x1b[", at - 1)) {
    // Skips the two bytes ESC and [ to reach the parameters.
    std::size_t last = at + 2;
    while (last < end && (std::isdigit(static_cast<unsigned char>(rawOutput[last])) || rawOutput[last] == ';')) {
      ++last;
    }
    // The final m must come before the text, so a sequence cut off by it does not count.
    if (last < end && rawOutput[last] == 'm') return rawOutput.substr(at, last + 1 - at);
  }
  return "";
}

}  // namespace testsupport
