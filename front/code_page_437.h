// Code page 437: the glyph that each byte value shows on the screen, in UTF-8.
#pragma once

#include <cstdint>
#include <string_view>

namespace front {

// One to three bytes of UTF-8; byte 0 gives a blank.
std::string_view GlyphUtf8(uint8_t byte);

}  // namespace front
