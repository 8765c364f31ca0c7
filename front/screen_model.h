// The screen model: the truth about what the console shows. Cells hold the byte
// written there (shown as its code page 437 glyph) and whether it is bold; the
// cursor and the current attribute follow the console's rules. What reaches the
// terminal, or a plain-text output, is derived from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace front {

// The current text attribute: the start-up attribute (the terminal's default,
// not bold), or high intensity set or cleared.
enum class TextAttribute : uint8_t { Startup, Bright, Dim };

struct ScreenCell {
  uint8_t Glyph = ' ';
  bool Bold = false;
};

struct ScreenModel {
  int Rows = 25;
  int Columns = 80;
  std::vector<ScreenCell> Cells;  // row by row
  int CursorRow = 1;              // 1-based
  int CursorColumn = 1;           // 1-based, never past Columns
  TextAttribute Attribute = TextAttribute::Startup;

  ScreenCell& At(int row, int column) { return Cells[static_cast<std::size_t>((row - 1) * Columns + column - 1)]; }
  const ScreenCell& At(int row, int column) const {
    return Cells[static_cast<std::size_t>((row - 1) * Columns + column - 1)];
  }
};

// A window of rows x columns, all blank, cursor at 1,1, start-up attribute.
void ResetModel(ScreenModel& model, int rows, int columns);
// Blanks every cell in the current attribute; cursor to 1,1.
void ClearModel(ScreenModel& model);
// Moves the cursor; a position outside the window is ignored (false).
bool MoveModelCursor(ScreenModel& model, int column, int row);

bool IsBold(TextAttribute attribute);

// The primitives that a written byte is made of.
// Stores byte at the cursor in the current attribute; the cursor stays.
void StoreGlyph(ScreenModel& model, uint8_t byte);
// One row down; below the last row the window scrolls up one row (true).
bool LineFeed(ScreenModel& model);
// Byte 8: one column left, not past column 1.
void BackSpace(ScreenModel& model);

// Writes one byte as the console does: 7 changes nothing (a beep), 8 is
// BackSpace, 10 LineFeed, 13 to column 1; every other byte is stored and the
// cursor advances, wrapping at once past the last column to column 1 of the
// next row (scrolling below the last row).
void PutByte(ScreenModel& model, uint8_t byte);

// True for the four bytes that act instead of showing.
inline bool IsActingByte(uint8_t byte) { return byte == 7 || byte == 8 || byte == 10 || byte == 13; }
// A cell that shows nothing: a blank or byte 0.
inline bool IsBlankGlyph(uint8_t byte) { return byte == ' ' || byte == 0; }

}  // namespace front
