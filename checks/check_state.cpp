#include "checks/check_state.h"

#include <utility>

namespace checks {

void AddFinding(CheckState& state, CheckId check, std::vector<uint64_t> entries, std::vector<ByteRange> ranges,
                std::string message) {
  const auto slot = static_cast<std::size_t>(check);
  if (state.Kept[slot] >= FindingsKeptPerCheck) {
    ++state.Dropped[slot];
    return;
  }
  ++state.Kept[slot];
  state.Findings.push_back(Finding{check, CheckSeverity(check), std::move(entries), std::move(ranges),
                                   std::move(message)});
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

std::string Decimal(uint64_t value) { return std::to_string(value); }

std::string Hex32(uint32_t value) {
  constexpr char Digits[] = "0123456789ABCDEF";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = Digits[value & 0xF];
  return text;
}

}  // namespace checks
