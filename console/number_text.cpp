// Decimal and fixed-point texts of numbers.
#include "console/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace console {

std::string DecimalText(uint64_t value) {
  std::array<char, 20> digits{};
  std::size_t start = digits.size();
  do {
    digits[--start] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return std::string(digits.data() + start, digits.size() - start);
}

namespace {

// No decimals: std::round takes the exact binary value half away from zero,
// as the rounding of the exact expansion below does, and a whole double
// below 2^64 is its integer.
std::string WholeText(double value) {
  const double rounded = std::round(std::fabs(value));
  std::string out = value < 0 ? "-" : "";
  if (rounded < 18446744073709551616.0) {
    char digits[20];
    const char* end = std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(rounded)).ptr;
    return out.append(digits, static_cast<std::size_t>(end - digits));
  }
  char whole[309 + 2];
  const int size = std::snprintf(whole, sizeof whole, "%.0f", rounded);
  return out.append(whole, static_cast<std::size_t>(size));
}

}  // namespace

std::string FixedText(double value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  decimals = std::clamp(decimals, 0, 30);
  if (decimals == 0) return WholeText(value);
  // glibc prints the exact decimal expansion of a double; 1100 places hold every
  // fraction a double can have, so the rounding below sees the true value.
  constexpr int ExactPlaces = 1100;
  double magnitude = std::fabs(value);
  // At most 309 integer digits, the point and the places, and the end byte.
  char exactText[309 + 1 + ExactPlaces + 1];
  const int size = std::snprintf(exactText, sizeof exactText, "%.*f", ExactPlaces, magnitude);
  const std::string exact(exactText, static_cast<std::size_t>(size));
  std::size_t point = exact.find('.');
  std::string digits = exact.substr(0, point) + exact.substr(point + 1, static_cast<std::size_t>(decimals));
  // Half away from zero: the magnitude rounds up when the next digit is 5 or more.
  if (exact[point + 1 + static_cast<std::size_t>(decimals)] >= '5') {
    std::size_t i = digits.size();
    while (i > 0) {
      --i;
      if (digits[i] == '9') {
        digits[i] = '0';
      } else {
        ++digits[i];
        break;
      }
      if (i == 0) digits.insert(digits.begin(), '1');
    }
  }
  std::size_t integerDigits = digits.size() - static_cast<std::size_t>(decimals);
  std::string out = value < 0 ? "-" : "";
  out += digits.substr(0, integerDigits);
  if (decimals > 0) {
    out += '.';
    out += digits.substr(integerDigits);
  }
  return out;
}

}  // namespace console
