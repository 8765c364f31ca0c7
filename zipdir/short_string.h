// Length-prefixed texts of fixed capacity: every text the viewers build or keep
// holds at most 255 bytes, some fewer; storing a longer text keeps its first bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
    // One copy, whose stores a later copy of the same bytes reads back as
    // they were made (a byte-wise loop's stores hold up wider reads).
    if (Length > 0) std::memcpy(Bytes.data(), text.data(), Length);
  }
};

}  // namespace zipdir
