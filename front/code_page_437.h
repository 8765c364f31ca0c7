// Code page 437: the glyph that each byte value shows on the screen, in UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace front {

// One to three bytes of UTF-8; byte 0 gives a blank.
std::string_view GlyphUtf8(uint8_t byte);

// The same glyphs packed in four bytes each (the UTF-8, then its length), so
// that a glyph is copied as one word.
struct GlyphCode {
  char Bytes[3];
  uint8_t Length;
};
extern const std::array<GlyphCode, 256> GlyphCodes;

// Puts the glyph of byte at out and returns the end of it. Four bytes at out
// are written (the fourth may be overwritten by the next glyph).
inline char* PutGlyph(char* out, uint8_t byte) {
  std::memcpy(out, &GlyphCodes[byte], sizeof(GlyphCode));
  return out + GlyphCodes[byte].Length;
}

}  // namespace front
