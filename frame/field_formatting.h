// Pure functions that turn the numeric fields of the directory records into the
// short texts the screens print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/number_text.h"

namespace frame {

using console::DecimalText;

inline constexpr std::string_view HexDigits = "0123456789ABCDEF";

enum class LetterSet { Detail, Listing };

// Each Put... writes its text at out, which has room for it, and returns the
// text's end: a listing row is formatted into one buffer, with no temporary
// string. The functions that return a string give the same text.
inline constexpr std::size_t LongestMethodName = 12;
char* PutHexLong(char* out, uint32_t value);        // 8 upper-case digits
char* PutTwoDigits(char* out, uint16_t value);      // 2 decimal digits
char* PutDecimal(char* out, uint64_t value);        // up to 20 digits
char* PutAttrLetters(char* out, uint32_t attributes, LetterSet letters);  // up to 4
char* PutDosStamp(char* out, uint32_t stamp);       // 14: "MM-DD-YY HH:MM"
char* PutMethodName(char* out, uint16_t method);    // up to LongestMethodName

// A moment in the Gregorian calendar (extended before 1582), UTC.
struct CivilTime {
  int64_t Year;
  unsigned Month, Day, Hour, Minute, Second;
};
CivilTime CivilTimeOf(int64_t unixSeconds);

std::string HexLong(uint32_t value);
std::string TwoDigits(uint16_t value);
std::string PadLeft(std::string_view text, uint8_t width);
std::string NumberField(uint32_t value, uint8_t width);
std::string AttrLetters(uint32_t attributes, LetterSet letters);
std::string DosStampText(uint32_t stamp);
// The method's name: the nine classic names, the names of the later codes, or
// "method N"; at most 12 characters.
std::string MethodName(uint16_t method);

}  // namespace frame
