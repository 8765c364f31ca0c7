// Line input's editing, apart from its echo: what each key does to the line.
// The console's ReadEditedLine echoes what this says; the text fuzz target
// drives the same function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/keys.h"

namespace console {

// The longest line, in characters.
inline constexpr std::size_t LongestLine = 126;

struct LineEditing {
  std::size_t Capacity = 0;      // bytes the text may take
  std::string Line;              // UTF-8, as typed
  std::vector<uint8_t> Lengths;  // the bytes of each character typed
};

enum class LineEdit {
  Ignored,   // the line stays as it is
  Appended,  // the key's text now ends the line
  Erased,    // the line lost its last character (Backspace) or all (Esc)
  Ended,     // Enter
};

// A typed character is appended whole, up to LongestLine characters and
// without taking the line past Capacity bytes; Backspace erases the last
// character whole, Esc the whole line; Enter ends the input; every other key
// (control bytes, keys without a character) is ignored.
LineEdit EditLine(LineEditing& editing, const Key& key);

}  // namespace console
