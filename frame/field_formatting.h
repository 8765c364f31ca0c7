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

std::string HexLong(uint32_t value);                 // 8 upper-case digits
std::string TwoDigits(uint16_t value);               // 2 decimal digits
std::string PadLeft(std::string_view text, uint8_t width);
std::string NumberField(uint32_t value, uint8_t width);
std::string AttrLetters(uint32_t attributes, LetterSet letters);
// The same letters written into text, which has room for AttrLettersCapacity;
// returns how many.
inline constexpr std::size_t AttrLettersCapacity = 4;
std::size_t PutAttrLetters(uint32_t attributes, LetterSet letters, char* text);
std::string DosStampText(uint32_t stamp);            // "MM-DD-YY HH:MM"
// The method's name: the nine classic names, the names of the later codes, or
// "method N"; at most 12 characters.
std::string MethodName(uint16_t method);
// The same name written into text, which has room for MethodNameCapacity;
// returns its length.
inline constexpr std::size_t MethodNameCapacity = 12;
std::size_t PutMethodName(uint16_t method, char* text);

}  // namespace frame
