// Pure functions that turn the numeric fields of the directory records into the
// short texts the screens print.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace front {

inline constexpr std::string_view HexDigits = "0123456789ABCDEF";

enum class LetterSet { Detail, Listing };

// The decimal digits of value, no sign, no leading zeros; 0 gives "0".
std::string DecimalText(uint64_t value);
std::string HexLong(uint32_t value);                 // 8 upper-case digits
std::string TwoDigits(uint16_t value);               // 2 decimal digits
std::string PadLeft(std::string_view text, uint8_t width);
std::string NumberField(uint32_t value, uint8_t width);
std::string AttrLetters(uint32_t attributes, LetterSet letters);
std::string DosStampText(uint32_t stamp);            // "MM-DD-YY HH:MM"
// The method's name: the nine classic names, the names of the later codes, or
// "method N"; at most 12 characters.
std::string MethodName(uint16_t method);
// The text that WriteFixed writes, before the field width: fixed-point, rounded
// half away from zero from the exact binary value (2.675 is 2.67499999... and
// gives 2.67), no point for 0 decimals, a minus sign for a negative value even
// when it rounds to zero. NaN and infinities give "NaN", "Inf" and "-Inf".
std::string FixedText(double value, int decimals);

}  // namespace front
