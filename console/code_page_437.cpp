// The glyphs of code page 437 in UTF-8, one per byte value. Byte 0 is shown as
// a blank; 0x01-0x1F are the PC's symbols for the control codes (those the
// console acts on, 7, 8, 10 and 13, never reach this table when written), 0x7F
// is the house and 0xFF the no-break space.
#include "console/code_page_437.h"

#include <algorithm>
#include <array>

namespace console {

namespace {

// Hexadecimal escapes keep the source free of encoding questions; the comment
// of each line names the bytes it covers.
constexpr std::string_view Glyphs[256] = {
    " ", "\xE2\x98\xBA", "\xE2\x98\xBB", "\xE2\x99\xA5", "\xE2\x99\xA6", "\xE2\x99\xA3", "\xE2\x99\xA0", "\xE2\x80\xA2",  // 00-07
    "\xE2\x97\x98", "\xE2\x97\x8B", "\xE2\x97\x99", "\xE2\x99\x82", "\xE2\x99\x80", "\xE2\x99\xAA", "\xE2\x99\xAB", "\xE2\x98\xBC",  // 08-0F
    "\xE2\x96\xBA", "\xE2\x97\x84", "\xE2\x86\x95", "\xE2\x80\xBC", "\xC2\xB6", "\xC2\xA7", "\xE2\x96\xAC", "\xE2\x86\xA8",  // 10-17
    "\xE2\x86\x91", "\xE2\x86\x93", "\xE2\x86\x92", "\xE2\x86\x90", "\xE2\x88\x9F", "\xE2\x86\x94", "\xE2\x96\xB2", "\xE2\x96\xBC",  // 18-1F
    " ", "!", "\"", "#", "$", "%", "&", "'",  // 20-27
    "(", ")", "*", "+", ",", "-", ".", "/",  // 28-2F
    "0", "1", "2", "3", "4", "5", "6", "7",  // 30-37
    "8", "9", ":", ";", "<", "=", ">", "?",  // 38-3F
    "@", "A", "B", "C", "D", "E", "F", "G",  // 40-47
    "H", "I", "J", "K", "L", "M", "N", "O",  // 48-4F
    "P", "Q", "R", "S", "T", "U", "V", "W",  // 50-57
    "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 58-5F
    "`", "a", "b", "c", "d", "e", "f", "g",  // 60-67
    "h", "i", "j", "k", "l", "m", "n", "o",  // 68-6F
    "p", "q", "r", "s", "t", "u", "v", "w",  // 70-77
    "x", "y", "z", "{", "|", "}", "~", "\xE2\x8C\x82",  // 78-7F
    "\xC3\x87", "\xC3\xBC", "\xC3\xA9", "\xC3\xA2", "\xC3\xA4", "\xC3\xA0", "\xC3\xA5", "\xC3\xA7",  // 80-87
    "\xC3\xAA", "\xC3\xAB", "\xC3\xA8", "\xC3\xAF", "\xC3\xAE", "\xC3\xAC", "\xC3\x84", "\xC3\x85",  // 88-8F
    "\xC3\x89", "\xC3\xA6", "\xC3\x86", "\xC3\xB4", "\xC3\xB6", "\xC3\xB2", "\xC3\xBB", "\xC3\xB9",  // 90-97
    "\xC3\xBF", "\xC3\x96", "\xC3\x9C", "\xC2\xA2", "\xC2\xA3", "\xC2\xA5", "\xE2\x82\xA7", "\xC6\x92",  // 98-9F
    "\xC3\xA1", "\xC3\xAD", "\xC3\xB3", "\xC3\xBA", "\xC3\xB1", "\xC3\x91", "\xC2\xAA", "\xC2\xBA",  // A0-A7
    "\xC2\xBF", "\xE2\x8C\x90", "\xC2\xAC", "\xC2\xBD", "\xC2\xBC", "\xC2\xA1", "\xC2\xAB", "\xC2\xBB",  // A8-AF
    "\xE2\x96\x91", "\xE2\x96\x92", "\xE2\x96\x93", "\xE2\x94\x82", "\xE2\x94\xA4", "\xE2\x95\xA1", "\xE2\x95\xA2", "\xE2\x95\x96",  // B0-B7
    "\xE2\x95\x95", "\xE2\x95\xA3", "\xE2\x95\x91", "\xE2\x95\x97", "\xE2\x95\x9D", "\xE2\x95\x9C", "\xE2\x95\x9B", "\xE2\x94\x90",  // B8-BF
    "\xE2\x94\x94", "\xE2\x94\xB4", "\xE2\x94\xAC", "\xE2\x94\x9C", "\xE2\x94\x80", "\xE2\x94\xBC", "\xE2\x95\x9E", "\xE2\x95\x9F",  // C0-C7
    "\xE2\x95\x9A", "\xE2\x95\x94", "\xE2\x95\xA9", "\xE2\x95\xA6", "\xE2\x95\xA0", "\xE2\x95\x90", "\xE2\x95\xAC", "\xE2\x95\xA7",  // C8-CF
    "\xE2\x95\xA8", "\xE2\x95\xA4", "\xE2\x95\xA5", "\xE2\x95\x99", "\xE2\x95\x98", "\xE2\x95\x92", "\xE2\x95\x93", "\xE2\x95\xAB",  // D0-D7
    "\xE2\x95\xAA", "\xE2\x94\x98", "\xE2\x94\x8C", "\xE2\x96\x88", "\xE2\x96\x84", "\xE2\x96\x8C", "\xE2\x96\x90", "\xE2\x96\x80",  // D8-DF
    "\xCE\xB1", "\xC3\x9F", "\xCE\x93", "\xCF\x80", "\xCE\xA3", "\xCF\x83", "\xC2\xB5", "\xCF\x84",  // E0-E7
    "\xCE\xA6", "\xCE\x98", "\xCE\xA9", "\xCE\xB4", "\xE2\x88\x9E", "\xCF\x86", "\xCE\xB5", "\xE2\x88\xA9",  // E8-EF
    "\xE2\x89\xA1", "\xC2\xB1", "\xE2\x89\xA5", "\xE2\x89\xA4", "\xE2\x8C\xA0", "\xE2\x8C\xA1", "\xC3\xB7", "\xE2\x89\x88",  // F0-F7
    "\xC2\xB0", "\xE2\x88\x99", "\xC2\xB7", "\xE2\x88\x9A", "\xE2\x81\xBF", "\xC2\xB2", "\xE2\x96\xA0", "\xC2\xA0",  // F8-FF
};

// Each glyph's character, decoded from its UTF-8 when the program is
// compiled (tests/console/code_page_437_test.cpp checks it against
// utf8proc's decoding): one to three bytes of a valid sequence each.
constexpr char32_t DecodeGlyph(std::string_view utf8) {
  const auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<uint8_t>(utf8[k])); };
  if (utf8.size() == 1) return byte(0);
  if (utf8.size() == 2) return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
  return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
}

constexpr std::array<char32_t, 256> Characters = [] {
  std::array<char32_t, 256> characters{};
  for (std::size_t byte = 0; byte < characters.size(); ++byte) characters[byte] = DecodeGlyph(Glyphs[byte]);
  return characters;
}();

// The glyphs above 0x7F with their bytes, by character, for the way back.
struct GlyphByte {
  char32_t Character;
  uint8_t Byte;
};

constexpr std::array<GlyphByte, 128> HighGlyphs = [] {
  std::array<GlyphByte, 128> sorted{};
  for (int byte = 0; byte < 128; ++byte) {
    sorted[static_cast<std::size_t>(byte)] = {Characters[static_cast<std::size_t>(byte) + 128],
                                              static_cast<uint8_t>(byte + 128)};
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const GlyphByte& a, const GlyphByte& b) { return a.Character < b.Character; });
  return sorted;
}();

}  // namespace

std::string_view GlyphUtf8(uint8_t byte) { return Glyphs[byte]; }

char32_t GlyphCharacter(uint8_t byte) { return Characters[byte]; }

int CodePage437Byte(char32_t character) {
  if (character >= 0x20 && character < 0x7F) return static_cast<int>(character);
  const auto found = std::lower_bound(HighGlyphs.begin(), HighGlyphs.end(), character,
                                      [](const GlyphByte& glyph, char32_t c) { return glyph.Character < c; });
  if (found != HighGlyphs.end() && found->Character == character) return found->Byte;
  for (int byte = 1; byte < 0x20; ++byte)
    if (Characters[static_cast<std::size_t>(byte)] == character) return byte;
  return character == 0x2302 ? 0x7F : -1;
}

}  // namespace console
