// Texts from outside the program (the bytes of names and comments, typed text)
// turned into the characters the screen shows. Nothing in them acts: control
// bytes show as their code page 437 glyphs, and decoded characters that a
// terminal would act on or that can disguise text show as U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// What a text from outside is, and so how its bytes show.
enum class TextEncoding : uint8_t {
  CodePage437,  // names and comments not marked UTF-8: each byte its glyph
  Utf8,         // typed text, names and comments marked UTF-8: decoded characters;
                // a byte of no valid sequence shows as its code page 437 glyph
};

// The encoding of a name or comment by the reader's mark.
inline constexpr TextEncoding EncodingByMark(bool markedUtf8) {
  return markedUtf8 ? TextEncoding::Utf8 : TextEncoding::CodePage437;
}

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

struct ShownCharacter {
  char32_t Character;
  int Width;           // columns: 1 or 2; 0 for a combining mark, which joins the character before it
  std::size_t Length;  // bytes of the text it stands for, at least 1
};

// The character that the bytes of text from position at on show as.
ShownCharacter NextShownCharacter(std::string_view text, std::size_t at, TextEncoding encoding);

// The columns that text takes when written on an empty row wide enough.
int ShownWidth(std::string_view text, TextEncoding encoding);

// Appends the UTF-8 bytes of character to text.
void AppendUtf8(std::string& text, char32_t character);

// Appends the characters text shows as, in UTF-8: what a row of the screen
// holds once it is written there (byte 0 a blank, every other control byte its
// glyph, a replaced character U+FFFD), so that output outside the screens
// shows a name as the screens do.
void AppendShownText(std::string& shown, std::string_view text, TextEncoding encoding);
// The same characters as code points, for matching them one by one.
void AppendShownCharacters(std::u32string& shown, std::string_view text, TextEncoding encoding);

struct ScreenModel;
// Writes the characters of text at the model's cursor.
void PutOutsideText(ScreenModel& model, std::string_view text, TextEncoding encoding);

}  // namespace console
