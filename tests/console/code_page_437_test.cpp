// The code page 437 table against Python's codec.
#include <gtest/gtest.h>
#include <utf8proc.h>

#include <string>

#include "console/code_page_437.h"

namespace {

TEST(CodePage437Test, GlyphsOfEveryByte) {
  // From Python: bytes(range(128, 256)).decode("cp437"), and the PC's symbols
  // for the control codes.
  const std::string low = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  const std::string high =
      "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌"
      "█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += console::GlyphUtf8(static_cast<uint8_t>(byte));
  std::string ascii;
  for (int byte = 0x20; byte < 0x7F; ++byte) ascii += static_cast<char>(byte);
  EXPECT_EQ(all, low + ascii + "⌂" + high);
}

// The characters, decoded from the glyphs when the program is compiled, are
// those utf8proc decodes, and every character but the blank leads back to
// its byte.
TEST(CodePage437Test, CharactersAreTheGlyphsDecoded) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const std::string_view glyph = console::GlyphUtf8(static_cast<uint8_t>(byte));
    utf8proc_int32_t decoded = -1;
    const utf8proc_ssize_t length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(glyph.data()),
                                                     static_cast<utf8proc_ssize_t>(glyph.size()), &decoded);
    EXPECT_EQ(length, static_cast<utf8proc_ssize_t>(glyph.size()));
    EXPECT_EQ(console::GlyphCharacter(static_cast<uint8_t>(byte)), static_cast<char32_t>(decoded));
    if (byte != 0) {
      EXPECT_EQ(console::CodePage437Byte(static_cast<char32_t>(decoded)), byte);
    }
  }
  EXPECT_EQ(console::CodePage437Byte(0x20), 0x20);
  EXPECT_EQ(console::CodePage437Byte(0x4E00), -1);
}

}  // namespace
