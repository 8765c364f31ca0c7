// What the reader needs to know of UTF-8 to mark names and comments: whether
// bytes are valid UTF-8, where a text cut at a byte limit ends on a character
// boundary, and the CRC-32 that ties an Info-ZIP Unicode block to the stored
// text it stands for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zipdir {

// Every byte belongs to a well-formed sequence: no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool IsUtf8(std::string_view text);

// How much of kept shows as UTF-8. kept is a whole text, or when cut its first
// bytes up to a byte limit; a last character whose sequence the cut splits is
// then left out.
std::size_t ShownUtf8Length(std::string_view kept, bool cut);

// Whether a text without a UTF-8 mark is UTF-8 by its bytes: one of them is
// above 127, and they are valid UTF-8 once a character the cut splits is left
// out (kept and cut as for ShownUtf8Length).
bool IsUnmarkedUtf8(std::string_view kept, bool cut);

// The longest prefix of at most limit bytes that does not end inside a UTF-8
// sequence of text.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t limit);

// The CRC-32 of ZIP (polynomial 0xEDB88320, reflected, inverted).
uint32_t Crc32(std::string_view bytes);

}  // namespace zipdir
