// The terminal session: the program runs on the slave side of a pseudo-terminal
// (its controlling terminal, 80x25 unless asked otherwise); everything it writes
// is read from the master side without blocking and fed into libvterm, whose
// screen the tests read back.
#include "tests/support/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Every field of the terminal modes, so that any change shows in a comparison.
std::string DescribeModes(int fd) {
  termios modes{};
  if (tcgetattr(fd, &modes) != 0) return std::string("tcgetattr failed: ") + std::strerror(errno);
  char text[64];
  std::string out;
  std::snprintf(text, sizeof text, "iflag=%#x oflag=%#x cflag=%#x lflag=%#x", modes.c_iflag,
                modes.c_oflag, modes.c_cflag, modes.c_lflag);
  out += text;
  std::snprintf(text, sizeof text, " ispeed=%u ospeed=%u cc=", static_cast<unsigned>(cfgetispeed(&modes)),
                static_cast<unsigned>(cfgetospeed(&modes)));
  out += text;
  for (unsigned i = 0; i < NCCS; ++i) {
    std::snprintf(text, sizeof text, "%s%u", i ? "," : "", static_cast<unsigned>(modes.c_cc[i]));
    out += text;
  }
  return out;
}

}  // namespace

struct TerminalSession::State {
  int Rows = 25;
  int Columns = 80;
  pid_t Child = -1;
  int Master = -1;
  // The parent keeps the slave side open too: the modes stay readable after the
  // program ends, and reading the master never fails with EIO before all of the
  // program's output has been read.
  int Slave = -1;
  bool Reaped = false;
  int ExitStatus = -1;
  VTerm* Terminal = nullptr;
  VTermScreen* Screen = nullptr;
  std::string Raw;
  std::string Initial;

  // The end of the last read when it stopped inside a UTF-8 sequence: the
  // emulator shows a sequence split between two writes as replacement
  // characters, so its first bytes wait here for the rest.
  std::string Unfed;

  void Feed(std::string_view bytes) {
    Unfed.append(bytes);
    std::size_t whole = Unfed.size();
    // Looks back over at most three continuation bytes for the lead byte of
    // the last sequence; when that sequence is not complete, it waits.
    for (std::size_t back = 1; back <= 4 && back <= Unfed.size(); ++back) {
      const unsigned char byte = static_cast<unsigned char>(Unfed[Unfed.size() - back]);
      if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      if (length > back) whole = Unfed.size() - back;
      break;
    }
    vterm_input_write(Terminal, Unfed.data(), whole);
    Unfed.erase(0, whole);
  }

  // Reads what is there within timeoutMs (0: only what is ready); true when
  // something was read.
  bool Pump(int timeoutMs) {
    pollfd poller{Master, POLLIN, 0};
    int ready = poll(&poller, 1, timeoutMs);
    if (ready <= 0 || !(poller.revents & POLLIN)) return false;
    bool any = false;
    char buffer[8192];
    // A bounded amount per call, so that a program that never stops writing
    // cannot keep the test in here.
    for (int reads = 0; reads < 16; ++reads) {
      ssize_t count = read(Master, buffer, sizeof buffer);
      if (count > 0) {
        Raw.append(buffer, static_cast<size_t>(count));
        Feed(std::string_view(buffer, static_cast<size_t>(count)));
        any = true;
        continue;
      }
      if (count < 0 && errno == EINTR) continue;
      break;  // EAGAIN: drained for now
    }
    // Answers the emulator would send back (none are expected) are dropped.
    char answer[256];
    while (vterm_output_read(Terminal, answer, sizeof answer) > 0) {
    }
    return any;
  }

  // True once the program has ended (reaps it).
  bool Ended() {
    if (Reaped) return true;
    int status = 0;
    pid_t done = waitpid(Child, &status, WNOHANG);
    if (done == Child) {
      Reaped = true;
      if (WIFEXITED(status)) {
        ExitStatus = WEXITSTATUS(status);
      } else if (WIFSIGNALED(status)) {
        ExitStatus = 128 + WTERMSIG(status);
      }
    }
    return Reaped;
  }

  // Reads all output that an ended program left in the pty.
  void Drain() {
    while (Pump(0)) {
    }
  }

  std::string Row(int row) const {
    std::string out;
    for (int column = 0; column < Columns; ++column) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(Screen, VTermPos{row, column}, &cell);
      if (cell.chars[0] == 0 || cell.chars[0] == static_cast<uint32_t>(-1)) {
        out += ' ';
      } else {
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) AppendUtf8(out, cell.chars[i]);
      }
      if (cell.width == 2) ++column;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }

  std::string Screen_() const {
    std::string out;
    for (int row = 0; row < Rows; ++row) {
      out += Row(row);
      out += '\n';
    }
    return out;
  }
};

TerminalSession::TerminalSession(const std::string& program, std::vector<std::string> args, int rows,
                                 int columns, const std::string& workingDirectory, const std::string& terminalType)
    : state_(new State) {
  state_->Rows = rows;
  state_->Columns = columns;
  state_->Terminal = vterm_new(rows, columns);
  vterm_set_utf8(state_->Terminal, 1);
  state_->Screen = vterm_obtain_screen(state_->Terminal);
  vterm_screen_reset(state_->Screen, 1);

  winsize window{};
  window.ws_row = static_cast<unsigned short>(rows);
  window.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&state_->Master, &state_->Slave, nullptr, nullptr, &window) != 0) {
    int error = errno;
    vterm_free(state_->Terminal);
    delete state_;
    throw std::runtime_error(std::string("openpty: ") + std::strerror(error));
  }
  fcntl(state_->Master, F_SETFD, FD_CLOEXEC);
  fcntl(state_->Master, F_SETFL, fcntl(state_->Master, F_GETFL) | O_NONBLOCK);
  state_->Initial = DescribeModes(state_->Slave);

  // Everything the child needs is built before fork.
  std::vector<std::string> argStrings;
  argStrings.push_back(program);
  for (auto& arg : args) argStrings.push_back(arg);
  std::vector<char*> argv;
  for (auto& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** entry = environ; *entry; ++entry) {
    if (std::strncmp(*entry, "TERM=", 5) != 0 && std::strncmp(*entry, "COLUMNS=", 8) != 0 &&
        std::strncmp(*entry, "LINES=", 6) != 0)
      envStrings.emplace_back(*entry);
  }
  envStrings.emplace_back("TERM=" + terminalType);
  std::vector<char*> envp;
  for (auto& entry : envStrings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const char* directory = workingDirectory.empty() ? nullptr : workingDirectory.c_str();

  pid_t child = fork();
  if (child < 0) {
    int error = errno;
    close(state_->Master);
    close(state_->Slave);
    vterm_free(state_->Terminal);
    delete state_;
    throw std::runtime_error(std::string("fork: ") + std::strerror(error));
  }
  if (child == 0) {
    // The program starts with default signal handling and nothing blocked,
    // whatever the test runner has set.
    for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD})
      ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A program ended by SIGQUIT leaves no core file in the test's directory.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (login_tty(state_->Slave) != 0) _exit(126);
    if (directory && chdir(directory) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  state_->Child = child;
}

TerminalSession::~TerminalSession() {
  if (!state_->Reaped) {
    kill(state_->Child, SIGKILL);
    int status = 0;
    while (waitpid(state_->Child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  close(state_->Master);
  close(state_->Slave);
  vterm_free(state_->Terminal);
  delete state_;
}

bool TerminalSession::WaitForText(std::string_view text, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  state_->Pump(0);
  for (;;) {
    if (state_->Screen_().find(text) != std::string::npos) return true;
    if (state_->Ended()) {
      state_->Drain();
      return state_->Screen_().find(text) != std::string::npos;
    }
    int left = MillisecondsLeft(deadline);
    if (left == 0) return false;
    state_->Pump(left < 20 ? left : 20);
  }
}

void TerminalSession::Settle(int quietMs) {
  // A program that never stops writing still lets the test go on after 10 s.
  auto deadline = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    if (state_->Pump(quietMs)) {
      if (MillisecondsLeft(deadline) == 0) return;
      continue;
    }
    // Quiet for quietMs.
    if (state_->Ended()) state_->Drain();
    return;
  }
}

void TerminalSession::SendKeys(std::string_view bytes) {
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!bytes.empty()) {
    ssize_t count = write(state_->Master, bytes.data(), bytes.size());
    if (count > 0) {
      bytes.remove_prefix(static_cast<size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno != EAGAIN) return;
    // The program's input is full: keep reading its output while it catches up.
    if (MillisecondsLeft(deadline) == 0 || state_->Ended()) return;
    pollfd poller{state_->Master, POLLOUT, 0};
    poll(&poller, 1, 10);
    state_->Pump(0);
  }
}

void TerminalSession::Resize(int rows, int columns) {
  state_->Pump(0);
  state_->Rows = rows;
  state_->Columns = columns;
  vterm_set_size(state_->Terminal, rows, columns);
  winsize window{};
  window.ws_row = static_cast<unsigned short>(rows);
  window.ws_col = static_cast<unsigned short>(columns);
  ioctl(state_->Master, TIOCSWINSZ, &window);
}

std::string TerminalSession::RowText(int row) const {
  if (row < 1 || row > state_->Rows) return "";
  return state_->Row(row - 1);
}

std::string TerminalSession::ScreenText() const { return state_->Screen_(); }

CellView TerminalSession::Cell(int row, int column) const {
  CellView view;
  view.Glyph = " ";
  if (row < 1 || row > state_->Rows || column < 1 || column > state_->Columns) return view;
  VTermScreenCell cell{};
  vterm_screen_get_cell(state_->Screen, VTermPos{row - 1, column - 1}, &cell);
  if (cell.chars[0] != 0 && cell.chars[0] != static_cast<uint32_t>(-1)) {
    view.Glyph.clear();
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) AppendUtf8(view.Glyph, cell.chars[i]);
  }
  view.RightHalf = cell.chars[0] == static_cast<uint32_t>(-1);
  view.Bold = cell.attrs.bold != 0;
  return view;
}

int TerminalSession::CursorRow() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(state_->Terminal), &position);
  return position.row + 1;
}

int TerminalSession::CursorColumn() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(state_->Terminal), &position);
  return position.col + 1;
}

int TerminalSession::WaitForExit(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    state_->Pump(0);
    if (state_->Ended()) {
      state_->Drain();
      return state_->ExitStatus;
    }
    int left = MillisecondsLeft(deadline);
    if (left == 0) return -1;
    state_->Pump(left < 10 ? left : 10);
  }
}

std::string TerminalSession::TerminalModes() const { return DescribeModes(state_->Slave); }

std::string TerminalSession::InitialModes() const { return state_->Initial; }

const std::string& TerminalSession::RawOutput() const { return state_->Raw; }

int TerminalSession::ProcessId() const { return state_->Child; }

void TerminalSession::SendSignal(int signal) {
  if (!state_->Reaped) kill(state_->Child, signal);
}

}  // namespace testsupport
