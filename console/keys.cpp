// Keys from the bytes a keyboard sends: UTF-8 characters by utf8proc, the
// keys of their own bytes, and the key sequences of xterm, the VT220 family,
// rxvt and the Linux console, decoded by table.
#include "console/keys.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>

#include "console/code_page_437.h"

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

constexpr uint8_t BreakByte = 3, SuspendByte = 26, EscByte = 27;
constexpr std::size_t LongestCharacter = 4;  // bytes of UTF-8
constexpr std::size_t LongestKeptSequence = 32;

const utf8proc_uint8_t* BytesOf(std::string_view text) { return reinterpret_cast<const utf8proc_uint8_t*>(text.data()); }

// Whether input, shorter than a character can be and no character itself, is
// the start of one: with continuation bytes after it, utf8proc decodes a
// character longer than input. Two fillers, since the byte after some lead
// bytes must be at least 0x90 or 0xA0, after others at most 0x8F or 0x9F.
bool BeginsCharacter(std::string_view input) {
  if (input.size() >= LongestCharacter) return false;
  for (const utf8proc_uint8_t filler : {utf8proc_uint8_t{0x80}, utf8proc_uint8_t{0xBF}}) {
    utf8proc_uint8_t bytes[LongestCharacter] = {filler, filler, filler, filler};
    std::copy(input.begin(), input.end(), bytes);
    utf8proc_int32_t character = 0;
    if (utf8proc_iterate(bytes, LongestCharacter, &character) > static_cast<utf8proc_ssize_t>(input.size()))
      return true;
  }
  return false;
}

// The bytes of the character that input begins with: a UTF-8 sequence, else
// the first byte alone; 0 when the sequence is cut at the end of input and
// more bytes may still come to end it.
std::size_t CharacterLength(std::string_view input, bool complete) {
  const std::size_t examined = std::min(input.size(), LongestCharacter);
  utf8proc_int32_t character = 0;
  const utf8proc_ssize_t length = utf8proc_iterate(BytesOf(input), static_cast<utf8proc_ssize_t>(examined), &character);
  if (length > 0) return static_cast<std::size_t>(length);
  if (!complete && examined < LongestCharacter && BeginsCharacter(input.substr(0, examined))) return 0;
  return 1;
}

// The code a typed character gives: an ASCII byte or a byte of no valid
// sequence itself; a decoded character its code page 437 code, unless it has
// none or that code is a control code, which a character never gives.
uint8_t CharacterCode(std::string_view text) {
  if (text.size() == 1) return static_cast<uint8_t>(text[0]);
  utf8proc_int32_t character = 0;
  utf8proc_iterate(BytesOf(text), static_cast<utf8proc_ssize_t>(text.size()), &character);
  const int code = CodePage437Byte(static_cast<char32_t>(character));
  return code >= 0x20 && code != 0x7F ? static_cast<uint8_t>(code) : CharacterWithoutCode;
}

KeyDecoding Taking(KeyKind kind, uint8_t code, std::size_t taken) {
  KeyDecoding decoding;
  decoding.Decoded.Kind = kind;
  decoding.Decoded.Code = code;
  decoding.Taken = taken;
  return decoding;
}

KeyDecoding DecodeCharacter(std::string_view input, bool complete) {
  const std::size_t length = CharacterLength(input, complete);
  if (length == 0) return {};
  KeyDecoding decoding = Taking(KeyKind::Character, CharacterCode(input.substr(0, length)), length);
  std::copy_n(input.begin(), length, decoding.Decoded.Bytes);
  decoding.Decoded.Length = static_cast<uint8_t>(length);
  return decoding;
}

// A key sequence: the bytes after ESC, up to the one that ends it or the one
// that cannot belong to it, which stays for the next key. An overlong
// sequence is read to its end but not kept.
KeyDecoding DecodeSequence(std::string_view afterEscape, bool complete) {
  std::string sequence;
  for (std::size_t at = 0; at < afterEscape.size(); ++at) {
    sequence += afterEscape[at];
    const SequenceState state = ClassifySequence(sequence);
    if (state == SequenceState::Invalid) return Taking(KeyKind::WithoutCharacter, 0, 1 + at);
    if (state == SequenceState::Complete)
      return Taking(KeyKind::WithoutCharacter, ScanCodeForSequence(sequence), 2 + at);
    if (sequence.size() > LongestKeptSequence) sequence.erase(1, 1);
  }
  // Cut off: an unknown key.
  return complete ? Taking(KeyKind::WithoutCharacter, 0, 1 + afterEscape.size()) : KeyDecoding{};
}

// After an ESC: Esc alone, an Alt key (its character taken whole), or a key
// sequence.
KeyDecoding DecodeEscape(std::string_view afterEscape, bool complete) {
  if (afterEscape.empty()) return complete ? Taking(KeyKind::Escape, EscByte, 1) : KeyDecoding{};
  const auto first = static_cast<uint8_t>(afterEscape[0]);
  if (first < 0x20) return Taking(KeyKind::Escape, EscByte, 1);
  if (first == '[' || first == 'O') return DecodeSequence(afterEscape, complete);
  const std::size_t length = CharacterLength(afterEscape, complete);
  if (length == 0) return {};
  return Taking(KeyKind::WithoutCharacter, length == 1 ? AltScanCode(first) : uint8_t{0}, 1 + length);
}

}  // namespace

KeyDecoding DecodeKey(std::string_view input, bool complete) {
  const auto first = static_cast<uint8_t>(input[0]);
  switch (first) {
    case BreakByte:
      return Taking(KeyKind::Break, first, 1);
    case SuspendByte:
      return Taking(KeyKind::Suspend, first, 1);
    case 13:
    case 10:
      return Taking(KeyKind::Enter, first, 1);
    case 8:
    case 127:
      return Taking(KeyKind::Backspace, 8, 1);
    case EscByte:
      return DecodeEscape(input.substr(1), complete);
    default:
      break;
  }
  if (first < 0x20) return Taking(KeyKind::Control, first, 1);
  return DecodeCharacter(input, complete);
}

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
