// The input buffer: blocks read from standard input, waits for the rest of a
// key, and the keys taken from it.
#include "console/keyboard.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "console/console_stop.h"
#include "console/terminal.h"

namespace console {

namespace {

constexpr std::size_t InputBlockSize = 4096;
constexpr int EscapeWaitMs = 50;

struct KeyboardState {
  bool InputIsTerminal = false;
  unsigned char Input[InputBlockSize];
  std::size_t InputStart = 0;
  std::size_t InputEnd = 0;
  // No more bytes come in time for the key the buffer holds: it is taken as
  // it stands.
  bool TakeAsItStands = false;
};

KeyboardState Keyboard;

std::size_t Buffered() { return Keyboard.InputEnd - Keyboard.InputStart; }

enum class Readiness { Readable, TimedOut, Interrupted };

// Waits until standard input has bytes (or its end) to read, up to timeoutMs
// (-1: without limit). The signals whose flags the console takes after a wait
// are blocked from the look at their flags until the wait begins, and ppoll
// unblocks them as it begins: a break typed just before the wait ends it too.
Readiness AwaitInput(int timeoutMs) {
  sigset_t taken, previous;
  sigemptyset(&taken);
  for (int signal : {SIGINT, SIGWINCH, SIGTSTP, SIGCONT}) sigaddset(&taken, signal);
  sigprocmask(SIG_BLOCK, &taken, &previous);
  const bool signalled = BreakRequested || WindowChanged || Resumed;
  int ready = 0, error = 0;
  if (!signalled) {
    pollfd poller{STDIN_FILENO, POLLIN, 0};
    const timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    ready = ppoll(&poller, 1, timeoutMs < 0 ? nullptr : &limit, &previous);
    error = errno;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (signalled || (ready < 0 && error == EINTR)) return Readiness::Interrupted;
  if (ready == 0) return Readiness::TimedOut;
  // Bytes, the end of input, or a failure that the read then meets.
  return Readiness::Readable;
}

// Reads what has arrived into the input buffer after what is there: the count
// read, 0 at end of input, -1 when nothing came after all (a signal, or a
// readiness that did not hold).
long ReadBlock(const char* routine) {
  if (Buffered() == 0) Keyboard.InputStart = Keyboard.InputEnd = 0;
  if (Keyboard.InputEnd == InputBlockSize) {
    std::copy(Keyboard.Input + Keyboard.InputStart, Keyboard.Input + Keyboard.InputEnd, Keyboard.Input);
    Keyboard.InputEnd -= Keyboard.InputStart;
    Keyboard.InputStart = 0;
  }
  const ssize_t count = read(STDIN_FILENO, Keyboard.Input + Keyboard.InputEnd, InputBlockSize - Keyboard.InputEnd);
  if (count >= 0) {
    Keyboard.InputEnd += static_cast<std::size_t>(count);
    return count;
  }
  if (errno != EINTR && errno != EAGAIN) RaiseConsoleStop(errno, routine);
  return -1;
}

}  // namespace

void SetUpKeyboard(bool inputIsTerminal) { Keyboard.InputIsTerminal = inputIsTerminal; }

Key TakeKey() {
  if (Buffered() == 0) return Key{};
  // A buffer full of one unended sequence takes no more bytes.
  const bool complete = Keyboard.TakeAsItStands || Buffered() == InputBlockSize;
  const std::string_view held(reinterpret_cast<const char*>(Keyboard.Input + Keyboard.InputStart), Buffered());
  const KeyDecoding decoding = DecodeKey(held, complete);
  if (decoding.Taken == 0) return Key{};
  Keyboard.InputStart += decoding.Taken;
  Keyboard.TakeAsItStands = false;
  return decoding.Decoded;
}

InputWait WaitForInput(const char* routine) {
  // With a key begun, only the rest of it is waited for, within the wait.
  switch (AwaitInput(Buffered() > 0 ? EscapeWaitMs : -1)) {
    case Readiness::Interrupted:
      return InputWait::Interrupted;
    case Readiness::TimedOut:
      Keyboard.TakeAsItStands = true;
      return InputWait::Arrived;
    case Readiness::Readable:
      break;
  }
  const long count = ReadBlock(routine);
  if (count < 0) return InputWait::Interrupted;
  if (count > 0) return InputWait::Arrived;
  // End of input: a key held is taken as it stands, and the end is met at the
  // next wait.
  if (Buffered() == 0) return InputWait::EndOfInput;
  Keyboard.TakeAsItStands = true;
  return InputWait::Arrived;
}

void DiscardTypedKeys() {
  Keyboard.InputStart = Keyboard.InputEnd = 0;
  Keyboard.TakeAsItStands = false;
  if (Keyboard.InputIsTerminal) tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace console
