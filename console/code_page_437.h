// Code page 437: the glyph that each byte value shows on the screen.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

// One to three bytes of UTF-8; byte 0 gives a blank.
std::string_view GlyphUtf8(uint8_t byte);

// The same glyph as a Unicode character; byte 0 gives a blank.
char32_t GlyphCharacter(uint8_t byte);

// The byte whose glyph character is (for a blank: 0x20), or -1 when the code
// page has none. Every such character shows in one column on any terminal.
int CodePage437Byte(char32_t character);

}  // namespace console
