// The texts of numbers that the console writes (WriteNumber, WriteFixed).
#pragma once

#include <cstdint>
#include <string>

namespace console {

// The decimal digits of value, no sign, no leading zeros; 0 gives "0".
std::string DecimalText(uint64_t value);
// The text that WriteFixed writes, before the field width: fixed-point, rounded
// half away from zero from the exact binary value (2.675 is 2.67499999... and
// gives 2.67), no point for 0 decimals, a minus sign for a negative value even
// when it rounds to zero. NaN and infinities give "NaN", "Inf" and "-Inf".
std::string FixedText(double value, int decimals);

}  // namespace console
