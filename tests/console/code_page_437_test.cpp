// The code page 437 table against Python's codec.
#include <gtest/gtest.h>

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

}  // namespace
