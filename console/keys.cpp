// Key sequences of xterm, the VT220 family, rxvt and the Linux console, decoded
// by table.
#include "console/keys.h"

#include <cstddef>
#include <iterator>

namespace console {

namespace {

inline constexpr uint8_t Up = 72, Down = 80, Left = 75, Right = 77, Home = 71, End = 79, PageUp = 73,
                         PageDown = 81, Insert = 82, Delete = 83, Center = 76;

// CSI <number> ~ (the VT220 editing and function keys).
struct NumberedKey {
  int Number;
  uint8_t ScanCode;
};
constexpr NumberedKey TildeKeys[] = {
    {1, Home},  {2, Insert}, {3, Delete}, {4, End},   {5, PageUp}, {6, PageDown}, {7, Home}, {8, End},
    {11, 59},   {12, 60},    {13, 61},    {14, 62},   {15, 63},    {17, 64},      {18, 65},  {19, 66},
    {20, 67},   {21, 68},    {23, 133},   {24, 134},
};

// CSI [1;mod] <letter> and SS3 <letter>: cursor keys, Home, End, the keypad's
// centre, F1-F4.
struct LetterKey {
  char Final;
  uint8_t ScanCode;
};
constexpr LetterKey LetterKeys[] = {
    {'A', Up}, {'B', Down}, {'C', Right}, {'D', Left}, {'H', Home}, {'F', End}, {'E', Center},
    {'P', 59}, {'Q', 60},   {'R', 61},    {'S', 62},
    // rxvt's shifted cursor keys.
    {'a', Up}, {'b', Down}, {'c', Right}, {'d', Left},
};

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
constexpr LetterKey LinuxFunctionKeys[] = {{'A', 59}, {'B', 60}, {'C', 61}, {'D', 62}, {'E', 63}};

// Alt and a key: the PC's scan codes, by the rows of its keyboard. A letter
// gives the same code with Shift.
struct AltRow {
  std::string_view Keys;
  uint8_t FirstScanCode;
};
constexpr AltRow AltRows[] = {
    {"1234567890-=", 120}, {"qwertyuiop[]", 16}, {"asdfghjkl;'`", 30}, {"\\zxcvbnm,./", 43},
};

bool IsParameter(char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinal(char c) { return c >= 0x40 && c <= 0x7E; }

uint8_t FromLetters(const LetterKey* table, size_t count, char final) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].Final == final) return table[i].ScanCode;
  return 0;
}

}  // namespace

SequenceState ClassifySequence(std::string_view s) {
  if (s.empty()) return SequenceState::Incomplete;
  if (s[0] != '[' && s[0] != 'O') return SequenceState::Invalid;
  if (s.size() == 1) return SequenceState::Incomplete;
  if (s[0] == '[' && s[1] == '[') {
    if (s.size() == 2) return SequenceState::Incomplete;
    return IsFinal(s[2]) ? SequenceState::Complete : SequenceState::Invalid;
  }
  bool intermediates = false;
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    bool last = i + 1 == s.size();
    if (IsParameter(c) && !intermediates) {
    } else if (c == '$' && s[0] == '[' && !intermediates && last) {
      return SequenceState::Complete;  // rxvt's shifted editing keys end in '$'
    } else if (IsIntermediate(c) && s[0] == '[') {
      intermediates = true;
    } else if (IsFinal(c) && last) {
      return SequenceState::Complete;
    } else {
      return SequenceState::Invalid;
    }
  }
  return SequenceState::Incomplete;
}

uint8_t ScanCodeForSequence(std::string_view s) {
  if (ClassifySequence(s) != SequenceState::Complete) return 0;
  char final = s.back();
  if (s[0] == '[' && s[1] == '[') return FromLetters(LinuxFunctionKeys, std::size(LinuxFunctionKeys), final);
  std::string_view parameters = s.substr(1, s.size() - 2);
  // '~' after the key's number; rxvt ends it in '$' with Shift, '^' with Ctrl
  // and '@' with both.
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    if (s[0] != '[') return 0;
    // The first parameter names the key; a second one is a modifier.
    int number = 0;
    size_t i = 0;
    for (; i < parameters.size() && parameters[i] >= '0' && parameters[i] <= '9' && number < 1000; ++i)
      number = number * 10 + (parameters[i] - '0');
    if (i == 0 || (i < parameters.size() && parameters[i] != ';')) return 0;
    for (const auto& key : TildeKeys)
      if (key.Number == number) return key.ScanCode;
    return 0;
  }
  // Letters take no parameters but an optional "1;<modifier>" (or a bare
  // modifier after SS3).
  for (char c : parameters)
    if (!(c >= '0' && c <= '9') && c != ';') return 0;
  return FromLetters(LetterKeys, std::size(LetterKeys), final);
}

uint8_t AltScanCode(uint8_t byte) {
  if (byte == 127) return 14;  // Backspace
  if (byte >= 'A' && byte <= 'Z') byte = static_cast<uint8_t>(byte - 'A' + 'a');
  for (const AltRow& row : AltRows) {
    const std::size_t at = row.Keys.find(static_cast<char>(byte));
    if (at != std::string_view::npos) return static_cast<uint8_t>(row.FirstScanCode + at);
  }
  return 0;
}

}  // namespace console
