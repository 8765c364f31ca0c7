// A program under test in a pseudo-terminal whose output is fed into libvterm,
// a real terminal emulator, so tests read the screen exactly as a user sees it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct CellView {
  std::string Glyph;  // the cell's character in UTF-8; " " for an empty cell
  bool Bold = false;
  bool RightHalf = false;  // the second cell of a wide character (its Glyph is " ")
};

class TerminalSession {
 public:
  // Starts program (with args) on a pseudo-terminal in a rows x columns window,
  // with TERM=terminalType, in workingDirectory when it is not empty. The
  // emulator decodes UTF-8. Reads of the program's output never block: every
  // wait below ends at its timeout.
  explicit TerminalSession(const std::string& program, std::vector<std::string> args = {},
                           int rows = 25, int columns = 80, const std::string& workingDirectory = "",
                           const std::string& terminalType = "xterm-256color");
  ~TerminalSession();  // kills the program if it still runs
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Feeds output into the emulator until text is on the screen; false on timeout.
  bool WaitForText(std::string_view text, int timeoutMs = 5000);
  // Feeds output until none has arrived for quietMs (or the program ended).
  void Settle(int quietMs = 100);
  void SendKeys(std::string_view bytes);
  // The window takes a new size, as a user's resize does: the emulator's
  // screen and the pty's size (the kernel sends the program SIGWINCH).
  void Resize(int rows, int columns);

  std::string RowText(int row) const;  // 1-based; trailing blanks trimmed
  std::string ScreenText() const;      // all rows, '\n' after each, trimmed
  CellView Cell(int row, int column) const;  // 1-based
  int CursorRow() const;               // 1-based
  int CursorColumn() const;            // 1-based

  // Waits for the program to end: its exit status, 128 + signal number when a
  // signal ended it, or -1 on timeout. Output up to the end is fed first.
  int WaitForExit(int timeoutMs = 5000);

  // The terminal modes of the pty as the program left them (tcgetattr on the
  // master side), for comparing with the modes before the run.
  std::string TerminalModes() const;
  std::string InitialModes() const;

  // Every byte the program wrote, as received.
  const std::string& RawOutput() const;

  int ProcessId() const;
  // Sends signal to the program if it has not ended yet.
  void SendSignal(int signal);

 private:
  struct State;
  State* state_;
};

}  // namespace testsupport
