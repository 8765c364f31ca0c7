// The input buffer: blocks read from standard input, waits for the rest of a
// key, and the keys taken from it.
#include "console/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "console/console_stop.h"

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

// Reads what arrives into the input buffer after what is there: the count
// read, 0 at end of input, -1 when a signal came first.
long ReadBlock(const char* routine) {
  if (Buffered() == 0) Keyboard.InputStart = Keyboard.InputEnd = 0;
  if (Keyboard.InputEnd == InputBlockSize) {
    std::copy(Keyboard.Input + Keyboard.InputStart, Keyboard.Input + Keyboard.InputEnd, Keyboard.Input);
    Keyboard.InputEnd -= Keyboard.InputStart;
    Keyboard.InputStart = 0;
  }
  for (;;) {
    const ssize_t count = read(STDIN_FILENO, Keyboard.Input + Keyboard.InputEnd, InputBlockSize - Keyboard.InputEnd);
    if (count >= 0) {
      Keyboard.InputEnd += static_cast<std::size_t>(count);
      return count;
    }
    if (errno == EINTR) return -1;
    if (errno != EAGAIN) RaiseConsoleStop(errno, routine);
    pollfd poller{STDIN_FILENO, POLLIN, 0};
    if (poll(&poller, 1, -1) < 0 && errno == EINTR) return -1;
  }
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
  if (Buffered() > 0) {
    // The rest of a key, if it comes within the wait.
    pollfd poller{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&poller, 1, EscapeWaitMs);
    if (ready < 0 && errno == EINTR) return InputWait::Interrupted;
    if (ready <= 0) {
      Keyboard.TakeAsItStands = true;
      return InputWait::Arrived;
    }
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
