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

bool HasByteAbove127(std::string_view text);

// The length of text without a last character whose sequence the end of text
// cuts short (a text cut at a byte limit); text.size() when none is cut.
std::size_t WithoutCutCharacter(std::string_view text);

// The longest prefix of at most limit bytes that does not end inside a UTF-8
// sequence of text.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t limit);

// The CRC-32 of ZIP (polynomial 0xEDB88320, reflected, inverted).
uint32_t Crc32(std::string_view bytes);

}  // namespace zipdir
