/*
 * Builds the quoted text in one pass over the name: UTF-8 validity is settled once for the whole
 * name, then ASCII goes byte by byte and the rest by decoded character and Unicode category.
 */
#include "checks/name_text.h"

#include <utf8proc.h>

#include "zipdir/utf8_text.h"

namespace checks {

namespace {

// Controls, format characters, separators of lines and paragraphs, and what
// no character is: shown as '?'.
bool Shown(utf8proc_int32_t character) {
  switch (utf8proc_category(character)) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string NameText(std::string_view name) {
  // Counts bytes of text, opening quote included, and is tested before each append: at 199 a
  // four-byte character still goes in whole, giving 203.
  constexpr std::size_t Longest = 200;  // a sentence quotes no more of a name
  std::string text = "\"";
  const bool utf8 = zipdir::IsUtf8(name);
  std::size_t at = 0;
  while (at < name.size() && text.size() < Longest) {
    const auto byte = static_cast<unsigned char>(name[at]);
    // One invalid sequence anywhere sends the whole name down this path, each byte from 0x80 up
    // giving its own '?'.
    if (byte < 0x80 || !utf8) {
      text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
      ++at;
      continue;
    }
    utf8proc_int32_t character = 0;
    const utf8proc_ssize_t length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(name.data() + at),
                                                     static_cast<utf8proc_ssize_t>(name.size() - at), &character);
    if (length <= 0) {
      text += '?';
      ++at;
      continue;
    }
    if (Shown(character)) {
      text.append(name.substr(at, static_cast<std::size_t>(length)));
    } else {
      text += '?';
    }
    at += static_cast<std::size_t>(length);
  }
  // A name that ends just as the limit is reached gets no dots.
  if (at < name.size()) text += "...";
  return text + "\"";
}

}  // namespace checks
