// Decoding and widths come from utf8proc; the code page 437 glyphs from the
// console's own table.
#include "console/outside_text.h"

#include <utf8proc.h>

#include "console/code_page_437.h"
#include "console/screen_model.h"

namespace console {

namespace {

// The general categories shown as U+FFFD: controls (beyond C0, whose bytes keep
// their glyphs), format characters (BiDi overrides and isolates, zero-width
// characters, U+FEFF), surrogates, private use, unassigned, and the line and
// paragraph separators.
bool IsReplaced(const utf8proc_property_t& property) {
  switch (property.category) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

ShownCharacter Glyph(uint8_t byte) { return {GlyphCharacter(byte), 1, 1}; }

}  // namespace

ShownCharacter NextShownCharacter(std::string_view text, std::size_t at, TextEncoding encoding) {
  const auto byte = static_cast<uint8_t>(text[at]);
  if (encoding == TextEncoding::CodePage437 || byte < 0x20) return Glyph(byte);
  if (byte < 0x7F) return {byte, 1, 1};
  if (byte == 0x7F) return {ReplacementCharacter, 1, 1};
  utf8proc_int32_t decoded = 0;
  const utf8proc_ssize_t length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                                   static_cast<utf8proc_ssize_t>(text.size() - at), &decoded);
  if (length <= 0) return Glyph(byte);
  // One look-up gives both the category and the width.
  const utf8proc_property_t& property = *utf8proc_get_property(decoded);
  if (IsReplaced(property)) return {ReplacementCharacter, 1, static_cast<std::size_t>(length)};
  return {static_cast<char32_t>(decoded), static_cast<int>(property.charwidth), static_cast<std::size_t>(length)};
}

int ShownWidth(std::string_view text, TextEncoding encoding) {
  int width = 0;
  for (std::size_t at = 0; at < text.size();) {
    const ShownCharacter shown = NextShownCharacter(text, at, encoding);
    width += shown.Width;
    at += shown.Length;
  }
  return width;
}

void AppendUtf8(std::string& text, char32_t character) {
  utf8proc_uint8_t bytes[4];
  const utf8proc_ssize_t length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(character), bytes);
  text.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

void AppendShownText(std::string& shown, std::string_view text, TextEncoding encoding) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t ascii = PrintableAsciiPrefix(text.substr(at));
    if (ascii > 0) {
      shown.append(text.data() + at, ascii);
      at += ascii;
      continue;
    }
    const ShownCharacter character = NextShownCharacter(text, at, encoding);
    AppendUtf8(shown, character.Character);
    at += character.Length;
  }
}

void AppendShownCharacters(std::u32string& shown, std::string_view text, TextEncoding encoding) {
  for (std::size_t at = 0; at < text.size();) {
    const ShownCharacter character = NextShownCharacter(text, at, encoding);
    shown.push_back(character.Character);
    at += character.Length;
  }
}

// Printable ASCII is copied into the cells as bytes; other narrow characters
// are gathered and written as runs; a mark or a wide character first writes
// out the run before it.
void PutOutsideText(ScreenModel& model, std::string_view text, TextEncoding encoding) {
  char32_t narrow[128];
  std::size_t held = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t ascii = PrintableAsciiPrefix(text.substr(at));
    const ShownCharacter shown = ascii > 0 ? ShownCharacter{} : NextShownCharacter(text, at, encoding);
    if (ascii > 0 || shown.Width != 1 || held == sizeof narrow / sizeof *narrow) {
      PutNarrowCharacters(model, narrow, held);
      held = 0;
    }
    if (ascii > 0) {
      PutPrintableAscii(model, text.data() + at, ascii);
      at += ascii;
      continue;
    }
    if (shown.Width == 0) {
      PutMark(model, shown.Character);
    } else if (shown.Width == 1) {
      narrow[held++] = shown.Character;
    } else {
      PutCharacter(model, shown.Character, shown.Width);
    }
    at += shown.Length;
  }
  PutNarrowCharacters(model, narrow, held);
}

}  // namespace console
