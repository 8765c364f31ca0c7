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

// The rows are kept as a ring: a scroll blanks the row that leaves at the top
// and makes it the new last row, so no cell moves.
struct ScreenModel {
  int Rows = 25;
  int Columns = 80;
  std::vector<ScreenCell> Cells;  // Rows stored rows of Columns cells each
  int TopRow = 0;                 // the stored row shown as row 1
  int CursorRow = 1;              // 1-based
  int CursorColumn = 1;           // 1-based, never past Columns
  TextAttribute Attribute = TextAttribute::Startup;

  // The stored row (0-based) that shows as row (1-based).
  int StoredRow(int row) const {
    int stored = TopRow + row - 1;
    return stored < Rows ? stored : stored - Rows;
  }
  ScreenCell* RowCells(int row) { return Cells.data() + static_cast<std::size_t>(StoredRow(row) * Columns); }
  const ScreenCell* RowCells(int row) const {
    return Cells.data() + static_cast<std::size_t>(StoredRow(row) * Columns);
  }
  ScreenCell& At(int row, int column) { return RowCells(row)[column - 1]; }
  const ScreenCell& At(int row, int column) const { return RowCells(row)[column - 1]; }
};

// A window of rows x columns, all blank, cursor at 1,1, start-up attribute.
void ResetModel(ScreenModel& model, int rows, int columns);
// Blanks every cell in the current attribute; cursor to 1,1.
void ClearModel(ScreenModel& model);
// Moves the cursor; a position outside the window is ignored (false).
bool MoveModelCursor(ScreenModel& model, int column, int row);

inline bool IsBold(TextAttribute attribute) { return attribute == TextAttribute::Bright; }

// The primitives that a written byte is made of.
// Stores byte at the cursor in the current attribute; the cursor stays.
inline void StoreGlyph(ScreenModel& model, uint8_t byte) {
  model.At(model.CursorRow, model.CursorColumn) = ScreenCell{byte, IsBold(model.Attribute)};
}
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
inline bool IsActingByte(uint8_t byte) {
  constexpr unsigned ActingBits = 1u << 7 | 1u << 8 | 1u << 10 | 1u << 13;
  return byte < 14 && ((ActingBits >> byte) & 1u) != 0;
}
// A cell that shows nothing: a blank or byte 0.
inline bool IsBlankGlyph(uint8_t byte) { return byte == ' ' || byte == 0; }

}  // namespace front
