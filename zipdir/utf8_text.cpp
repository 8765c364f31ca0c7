// UTF-8 validity, character boundaries and CRC-32.
#include "zipdir/utf8_text.h"

#include <algorithm>
#include <array>

namespace zipdir {

namespace {

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the sequence a lead byte begins, or 0 for a byte that begins
// none (a continuation byte, 0xC0, 0xC1 and 0xF5 to 0xFF).
std::size_t SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> CrcTable = MakeCrcTable();

}  // namespace

bool IsUtf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const uint8_t lead = static_cast<uint8_t>(text[at]);
    const std::size_t length = SequenceLength(lead);
    if (length == 0 || text.size() - at < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if (!IsContinuation(static_cast<uint8_t>(text[at + k]))) return false;
    }
    // The second byte's range rules out overlong forms, surrogates and code
    // points above U+10FFFF.
    const uint8_t second = length > 1 ? static_cast<uint8_t>(text[at + 1]) : 0;
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
      return false;
    }
    at += length;
  }
  return true;
}

std::size_t ShownUtf8Length(std::string_view kept, bool cut) {
  if (!cut) return kept.size();
  for (std::size_t back = 1; back <= 3 && back <= kept.size(); ++back) {
    const uint8_t byte = static_cast<uint8_t>(kept[kept.size() - back]);
    if (IsContinuation(byte)) continue;
    return SequenceLength(byte) > back ? kept.size() - back : kept.size();
  }
  return kept.size();
}

bool IsUnmarkedUtf8(std::string_view kept, bool cut) {
  const bool above127 =
      std::any_of(kept.begin(), kept.end(), [](char byte) { return static_cast<uint8_t>(byte) > 127; });
  return above127 && IsUtf8(kept.substr(0, ShownUtf8Length(kept, cut)));
}

std::size_t Utf8PrefixLength(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  // The byte right after the limit: a continuation byte there means the limit
  // cuts a character, whose lead byte stands at most 3 bytes before it.
  std::size_t end = limit;
  for (int step = 0; step < 3 && end > 0 && IsContinuation(static_cast<uint8_t>(text[end])); ++step) --end;
  return IsContinuation(static_cast<uint8_t>(text[end])) ? limit : end;
}

uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) crc = CrcTable[(crc ^ static_cast<uint8_t>(byte)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace zipdir
