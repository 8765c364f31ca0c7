// The field texts of the summary, detail and listing screens. Every result is
// short (at most 15 characters but for PadLeft), so it stays in the string's own
// storage: a listing row costs no heap allocation.
#include "frame/field_formatting.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace frame {

namespace {

struct AttributeLetter {
  uint32_t Bit;
  char Detail;
  char Listing;
};

// In the order the letters stand in the result: archive, hidden, read-only,
// system. The directory and volume-label bits and every bit above the low byte
// give no letter.
constexpr std::array<AttributeLetter, 4> AttributeLetters{{
    {0x20, 'A', 'w'},
    {0x02, 'H', 'h'},
    {0x01, 'R', 'r'},
    {0x04, 'S', 's'},
}};

// The classic methods, by code.
constexpr std::array<std::string_view, 9> MethodNames{
    "stored",       "shrunk",       "compressed 1", "compressed 2", "compressed 3",
    "compressed 4", "imploded",     "tokenized",    "deflated",
};

struct LaterMethod {
  uint16_t Code;
  std::string_view Name;
};

// The codes the ZIP application note assigns after the classic nine, named in
// lower case within the 12 columns the listing gives a method.
constexpr std::array<LaterMethod, 14> LaterMethods{{
    {9, "deflate64"},
    {10, "dcl imploded"},
    {12, "bzip2"},
    {14, "lzma"},
    {16, "cmpsc"},
    {18, "terse"},
    {19, "lz77"},
    {93, "zstd"},
    {94, "mp3"},
    {95, "xz"},
    {96, "jpeg"},
    {97, "wavpack"},
    {98, "ppmd"},
    {99, "aes"},
}};

}  // namespace

std::string HexLong(uint32_t value) {
  std::string text(8, '0');
  for (int k = 7; k >= 0; --k) {
    text[static_cast<std::size_t>(k)] = HexDigits[value & 0xF];
    value >>= 4;
  }
  return text;
}

std::string TwoDigits(uint16_t value) {
  // Two characters of the decimal text: a value below 10 gets a leading 0, a
  // value of three or more digits keeps its first two.
  std::string text = DecimalText(value);
  if (value < 10) text.insert(text.begin(), '0');
  text.resize(2);
  return text;
}

std::string PadLeft(std::string_view text, uint8_t width) {
  // A longer text loses its end, not its front.
  if (text.size() >= width) return std::string(text.substr(0, width));
  std::string padded(width - text.size(), ' ');
  padded.append(text);
  return padded;
}

std::string NumberField(uint32_t value, uint8_t width) { return PadLeft(DecimalText(value), width); }

std::size_t PutAttrLetters(uint32_t attributes, LetterSet letters, char* text) {
  std::size_t length = 0;
  for (const AttributeLetter& letter : AttributeLetters) {
    if ((attributes & letter.Bit) != 0) text[length++] = letters == LetterSet::Detail ? letter.Detail : letter.Listing;
  }
  return length;
}

std::string AttrLetters(uint32_t attributes, LetterSet letters) {
  char text[AttrLettersCapacity];
  return std::string(text, PutAttrLetters(attributes, letters, text));
}

std::string DosStampText(uint32_t stamp) {
  // Date in the high word, time in the low word, fields as stored. The year
  // shows modulo 100, so that 2005 reads 05 and the text stays 14 characters.
  const uint16_t year = static_cast<uint16_t>((1980 + ((stamp >> 25) & 0x7F)) % 100);
  const uint16_t month = static_cast<uint16_t>((stamp >> 21) & 0x0F);
  const uint16_t day = static_cast<uint16_t>((stamp >> 16) & 0x1F);
  const uint16_t hour = static_cast<uint16_t>((stamp >> 11) & 0x1F);
  const uint16_t minute = static_cast<uint16_t>((stamp >> 5) & 0x3F);
  std::string text;
  text.reserve(14);
  text += TwoDigits(month);
  text += '-';
  text += TwoDigits(day);
  text += '-';
  text += TwoDigits(year);
  text += ' ';
  text += TwoDigits(hour);
  text += ':';
  text += TwoDigits(minute);
  return text;
}

std::size_t PutMethodName(uint16_t method, char* text) {
  std::string_view name;
  if (method < MethodNames.size()) name = MethodNames[method];
  for (const LaterMethod& later : LaterMethods) {
    if (later.Code == method) name = later.Name;
  }
  if (!name.empty()) {
    std::memcpy(text, name.data(), name.size());
    return name.size();
  }
  // "method 65535" is the longest: 12 characters.
  std::memcpy(text, "method ", 7);
  return static_cast<std::size_t>(std::to_chars(text + 7, text + MethodNameCapacity, method).ptr - text);
}

std::string MethodName(uint16_t method) {
  char text[MethodNameCapacity];
  return std::string(text, PutMethodName(method, text));
}

}  // namespace frame
