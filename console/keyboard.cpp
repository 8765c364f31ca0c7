// Keys from the input buffer: UTF-8 characters, Esc, key sequences and Alt
// keys; line input with echo.
#include "console/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "console/code_page_437.h"
#include "console/console.h"
#include "console/console_internals.h"
#include "console/console_stop.h"
#include "console/keys.h"
#include "console/outside_text.h"

namespace console {

namespace {

constexpr std::size_t InputBlockSize = 4096;
constexpr int EscapeWaitMs = 50;
constexpr std::size_t LongestLine = 126;  // characters
constexpr std::size_t LongestKeptSequence = 32;
constexpr uint8_t EscKey = 27, BreakKey = 3, SuspendKey = 26;
// The code of a typed character that code page 437 lacks: its block.
constexpr uint8_t CharacterWithoutCode = 254;

struct KeyboardState {
  bool InputIsTerminal = false;
  bool SuspendAvailable = false;
  unsigned char Input[InputBlockSize];
  std::size_t InputStart = 0;
  std::size_t InputEnd = 0;
  int PendingScanCode = -1;
};

KeyboardState Keyboard;

// One keystroke.
struct Key {
  enum class Kind { Character, Escape, WithoutCharacter } Kind;
  uint8_t Code = 0;  // a character's code; the scan code of a key without one
  char Bytes[4] = {};  // a character's bytes as typed
  uint8_t Length = 0;
  std::string_view Text() const { return {Bytes, Length}; }
};

// Reads a block into the input buffer after what is there. 0 at end of input.
std::size_t ReadBlock() {
  if (Keyboard.InputStart == Keyboard.InputEnd) Keyboard.InputStart = Keyboard.InputEnd = 0;
  if (Keyboard.InputEnd == InputBlockSize) {
    std::copy(Keyboard.Input + Keyboard.InputStart, Keyboard.Input + Keyboard.InputEnd, Keyboard.Input);
    Keyboard.InputEnd -= Keyboard.InputStart;
    Keyboard.InputStart = 0;
  }
  for (;;) {
    ssize_t count = read(STDIN_FILENO, Keyboard.Input + Keyboard.InputEnd, InputBlockSize - Keyboard.InputEnd);
    if (count >= 0) {
      Keyboard.InputEnd += static_cast<std::size_t>(count);
      return static_cast<std::size_t>(count);
    }
    if (errno == EINTR) {
      if (BreakRequested) TakeBreak();
      TakeWindowChanges();
      continue;
    }
    if (errno == EAGAIN) {
      pollfd poller{STDIN_FILENO, POLLIN, 0};
      poll(&poller, 1, -1);
      continue;
    }
    RaiseConsoleStop(errno, CurrentRoutine());
  }
}

std::size_t Buffered() { return Keyboard.InputEnd - Keyboard.InputStart; }

// The next input byte, waiting as long as it takes. The output is written
// first when nothing is buffered, so that the screen is complete while the
// user decides.
uint8_t NextInputByte() {
  if (Buffered() == 0) {
    WriteOutPending();
    if (ReadBlock() == 0) RaiseConsoleStop(EndOfInputError, CurrentRoutine());
  }
  return Keyboard.Input[Keyboard.InputStart++];
}

// The input byte offset places after the next one, if it comes within the
// escape wait; -1 otherwise. Nothing is taken from the buffer.
int PeekInputByte(std::size_t offset) {
  while (Buffered() <= offset) {
    WriteOutPending();
    pollfd poller{STDIN_FILENO, POLLIN, 0};
    int ready;
    while ((ready = poll(&poller, 1, EscapeWaitMs)) < 0 && errno == EINTR) {
      if (BreakRequested) TakeBreak();
      TakeWindowChanges();
    }
    if (ready <= 0) return -1;
    // End of input here is reported at the next key read.
    if (ReadBlock() == 0) return -1;
  }
  return Keyboard.Input[Keyboard.InputStart + offset];
}

// The length of the UTF-8 character that begins with lead and continues in
// the input, if it is one; 1 otherwise (the lead byte alone is the key).
std::size_t Utf8KeyLength(uint8_t lead, std::size_t leadOffset) {
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length == 1) return 1;
  unsigned char bytes[4] = {lead};
  for (std::size_t i = 1; i < length; ++i) {
    const int next = PeekInputByte(leadOffset + i);
    if (next < 0x80 || next > 0xBF) return 1;
    bytes[i] = static_cast<unsigned char>(next);
  }
  // Never more than the bytes examined; saying so lets the compiler see that
  // the key's 4 bytes hold it.
  return std::min(Utf8SequenceLength(bytes, length), length);
}

// The code a typed character gives: itself for one byte, else its code page
// 437 code.
uint8_t CharacterCode(std::string_view text) {
  if (text.size() == 1) return static_cast<uint8_t>(text[0]);
  utf8proc_int32_t character = 0;
  utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                   &character);
  const int code = CodePage437Byte(static_cast<char32_t>(character));
  return code >= 0 ? static_cast<uint8_t>(code) : CharacterWithoutCode;
}

// Takes the character that begins at the next input byte, lead.
Key TakeCharacter(uint8_t lead) {
  const std::size_t length = Utf8KeyLength(lead, 0);
  Key key{Key::Kind::Character};
  std::copy_n(Keyboard.Input + Keyboard.InputStart, length, key.Bytes);
  key.Length = static_cast<uint8_t>(length);
  key.Code = CharacterCode(key.Text());
  Keyboard.InputStart += length;
  return key;
}

// After an ESC: Esc alone, an Alt key, or a key sequence, which gives its
// scan code (0 when unknown).
Key DecodeEscape() {
  const int first = PeekInputByte(0);
  if (first < 0x20) return Key{Key::Kind::Escape, EscKey};
  if (first != '[' && first != 'O') {
    // Alt and a key: that key's character is taken whole.
    const std::size_t length = Utf8KeyLength(static_cast<uint8_t>(first), 0);
    Keyboard.InputStart += length;
    return Key{Key::Kind::WithoutCharacter, length == 1 ? AltScanCode(static_cast<uint8_t>(first)) : uint8_t{0}};
  }
  std::string sequence;
  for (;;) {
    const int next = PeekInputByte(0);
    if (next < 0) break;  // cut off: an unknown key
    sequence += static_cast<char>(next);
    SequenceState state = ClassifySequence(sequence);
    if (state == SequenceState::Invalid) {
      // That byte is not part of it and stays for the next read.
      sequence.pop_back();
      break;
    }
    ++Keyboard.InputStart;
    if (state == SequenceState::Complete) return Key{Key::Kind::WithoutCharacter, ScanCodeForSequence(sequence)};
    // An overlong sequence is read to its end but not kept.
    if (sequence.size() > LongestKeptSequence) sequence.erase(1, 1);
  }
  return Key{Key::Kind::WithoutCharacter, 0};
}

Key ReadKey() {
  for (;;) {
    const uint8_t byte = NextInputByte();
    switch (byte) {
      case BreakKey:
        TakeBreak();
      case SuspendKey:
        if (!Keyboard.SuspendAvailable) break;
        WriteOutPending();
        SuspendProgram();
        RepaintIfResumed();
        continue;
      case EscKey:
        return DecodeEscape();
      case 127:
        return Key{Key::Kind::Character, 8};
      default:
        break;
    }
    --Keyboard.InputStart;
    return TakeCharacter(byte);
  }
}

}  // namespace

void SetUpKeyboard(const TerminalFacts& facts) {
  Keyboard.InputIsTerminal = facts.InputIsTerminal;
  Keyboard.SuspendAvailable = facts.SuspendAvailable;
}

void DiscardTypedKeys() {
  Keyboard.InputStart = Keyboard.InputEnd = 0;
  Keyboard.PendingScanCode = -1;
  if (Keyboard.InputIsTerminal) tcflush(STDIN_FILENO, TCIFLUSH);
}

uint8_t ReadKeyNoEcho() {
  BeginOperation("ReadKeyNoEcho");
  if (Keyboard.PendingScanCode >= 0) {
    const auto code = static_cast<uint8_t>(Keyboard.PendingScanCode);
    Keyboard.PendingScanCode = -1;
    return code;
  }
  const Key key = ReadKey();
  if (key.Kind == Key::Kind::WithoutCharacter) {
    Keyboard.PendingScanCode = key.Code;
    return 0;
  }
  return key.Code;
}

void ReadEditedLine(std::string& text, std::size_t capacity) {
  BeginOperation("ReadEditedLine");
  // A scan code left by a key read before belongs to no character.
  Keyboard.PendingScanCode = -1;
  const ScreenPosition start = CursorPosition();
  std::string line;
  std::vector<uint8_t> lengths;  // the bytes of each character typed
  // The line shown anew from where the input began.
  auto redraw = [&start, &line]() {
    EraseBackTo(start);
    WriteOutsideText(line, TextEncoding::Utf8);
  };
  for (;;) {
    BeginOperation("ReadEditedLine");
    const Key key = ReadKey();
    if (key.Kind == Key::Kind::WithoutCharacter) continue;
    if (key.Kind == Key::Kind::Escape) {
      line.clear();
      lengths.clear();
      redraw();
      continue;
    }
    if (key.Code == 13 || key.Code == 10) {
      WriteLineEnd();
      break;
    }
    if (key.Code == 8) {
      if (lengths.empty()) continue;
      line.resize(line.size() - lengths.back());
      lengths.pop_back();
      redraw();
      continue;
    }
    if (key.Length == 1 && key.Code < 32) continue;
    // At most 126 characters, and no character that would not fit the text.
    if (lengths.size() >= LongestLine || line.size() + key.Length > capacity) continue;
    line += key.Text();
    lengths.push_back(key.Length);
    WriteOutsideText(key.Text(), TextEncoding::Utf8);
  }
  text = line;
}

}  // namespace console
