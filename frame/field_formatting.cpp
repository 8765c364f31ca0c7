// The field texts of the summary, detail and listing screens, written into
// the caller's buffer (std::to_chars for the numbers), or returned as a string
// that short texts keep in its own storage.
#include "frame/field_formatting.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "zipdir/format.h"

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
    {zipdir::DosArchiveAttribute, 'A', 'w'},
    {zipdir::DosHiddenAttribute, 'H', 'h'},
    {zipdir::DosReadOnlyAttribute, 'R', 'r'},
    {zipdir::DosSystemAttribute, 'S', 's'},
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

char* PutHexLong(char* out, uint32_t value) {
  for (int k = 7; k >= 0; --k) {
    out[k] = HexDigits[value & 0xF];
    value >>= 4;
  }
  return out + 8;
}

char* PutTwoDigits(char* out, uint16_t value) {
  // Two characters of the decimal text: a value below 10 gets a leading 0, a
  // value of three or more digits keeps its first two.
  if (value < 100) {
    // The pairs "00" to "99", one look-up for both digits.
    static constexpr std::array<char, 200> Pairs = [] {
      std::array<char, 200> pairs{};
      for (int k = 0; k < 100; ++k) {
        pairs[static_cast<std::size_t>(2 * k)] = static_cast<char>('0' + k / 10);
        pairs[static_cast<std::size_t>(2 * k + 1)] = static_cast<char>('0' + k % 10);
      }
      return pairs;
    }();
    out[0] = Pairs[2u * value];
    out[1] = Pairs[2u * value + 1];
    return out + 2;
  }
  char digits[8] = {};
  std::to_chars(digits, digits + sizeof digits, value);
  out[0] = digits[0];
  out[1] = digits[1];
  return out + 2;
}

char* PutDecimal(char* out, uint64_t value) { return std::to_chars(out, out + 20, value).ptr; }

char* PutAttrLetters(char* out, uint32_t attributes, LetterSet letters) {
  for (const AttributeLetter& letter : AttributeLetters) {
    if ((attributes & letter.Bit) != 0) *out++ = letters == LetterSet::Detail ? letter.Detail : letter.Listing;
  }
  return out;
}

char* PutDosStamp(char* out, uint32_t stamp) {
  // Date in the high word, time in the low word, fields as stored. The year
  // shows modulo 100, so that 2005 reads 05 and the text stays 14 characters.
  const auto year = static_cast<uint16_t>((1980 + ((stamp >> 25) & 0x7F)) % 100);
  out = PutTwoDigits(out, static_cast<uint16_t>((stamp >> 21) & 0x0F));
  *out++ = '-';
  out = PutTwoDigits(out, static_cast<uint16_t>((stamp >> 16) & 0x1F));
  *out++ = '-';
  out = PutTwoDigits(out, year);
  *out++ = ' ';
  out = PutTwoDigits(out, static_cast<uint16_t>((stamp >> 11) & 0x1F));
  *out++ = ':';
  return PutTwoDigits(out, static_cast<uint16_t>((stamp >> 5) & 0x3F));
}

char* PutMethodName(char* out, uint16_t method) {
  auto put = [out](std::string_view name) { return std::copy(name.begin(), name.end(), out); };
  if (method < MethodNames.size()) return put(MethodNames[method]);
  for (const LaterMethod& later : LaterMethods) {
    if (later.Code == method) return put(later.Name);
  }
  // "method 65535" is the longest: 12 characters.
  return PutDecimal(put("method "), method);
}

CivilTime CivilTimeOf(int64_t unixSeconds) {
  // Days to a civil date by eras of 400 years (146,097 days each).
  const int64_t secondOfDay = ((unixSeconds % 86400) + 86400) % 86400;
  const int64_t days = (unixSeconds - secondOfDay) / 86400 + 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  const auto day = static_cast<unsigned>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  const auto second = static_cast<unsigned>(secondOfDay);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day, second / 3600, second / 60 % 60, second % 60};
}

namespace {

template <typename Put>
std::string TextOf(Put put) {
  char text[32];
  return std::string(text, static_cast<std::size_t>(put(text) - text));
}

}  // namespace

std::string HexLong(uint32_t value) {
  return TextOf([value](char* out) { return PutHexLong(out, value); });
}

std::string TwoDigits(uint16_t value) {
  return TextOf([value](char* out) { return PutTwoDigits(out, value); });
}

std::string PadLeft(std::string_view text, uint8_t width) {
  // A longer text loses its end, not its front.
  if (text.size() >= width) return std::string(text.substr(0, width));
  std::string padded(width - text.size(), ' ');
  padded.append(text);
  return padded;
}

std::string NumberField(uint32_t value, uint8_t width) { return PadLeft(DecimalText(value), width); }

std::string AttrLetters(uint32_t attributes, LetterSet letters) {
  return TextOf([attributes, letters](char* out) { return PutAttrLetters(out, attributes, letters); });
}

std::string DosStampText(uint32_t stamp) {
  return TextOf([stamp](char* out) { return PutDosStamp(out, stamp); });
}

std::string MethodName(uint16_t method) {
  return TextOf([method](char* out) { return PutMethodName(out, method); });
}

}  // namespace frame
