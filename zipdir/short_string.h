// Length-prefixed texts of fixed capacity: every text the viewers build or keep
// holds at most 255 bytes, some fewer; storing a longer text keeps its first bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zipdir {

template <std::size_t Capacity>
struct ShortString {
  static_assert(Capacity <= 255, "a short string holds at most 255 bytes");

  uint8_t Length = 0;
  std::array<char, Capacity> Bytes{};

  std::string_view View() const { return {Bytes.data(), Length}; }

  // Keeps the first Capacity bytes of text.
  void Assign(std::string_view text) {
    Length = static_cast<uint8_t>(text.size() < Capacity ? text.size() : Capacity);
    for (std::size_t i = 0; i < Length; ++i) Bytes[i] = text[i];
  }
};

}  // namespace zipdir
