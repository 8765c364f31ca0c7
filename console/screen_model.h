// The screen model: the truth about what the console shows, and the one place
// where the console's rules live. Each cell holds one Unicode character with the
// combining marks joined to it and the attribute it was written in; a wide character takes
// two cells. The rules: the programs' own bytes 7, 8, 10 and 13 act; past the
// last column the cursor wraps at once to column 1 of the next row; below the
// last row the window scrolls up one row; a wide character that does not fit the
// last column leaves it blank and goes to the next row; writing over either half
// of a wide character blanks the other half; a combining mark joins the
// character written just before it.
//
// What reaches the terminal, or a plain-text output, is derived from the model
// (console/screen_rendering.h): the model keeps which cells changed since they
// were last rendered, and hands every line feed to the rendering before the
// cursor leaves its row, so that a row is rendered before it scrolls away.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// The current text attribute: the start-up attribute (the terminal's default,
// not bold), or high intensity set or cleared.
enum class TextAttribute : uint8_t { Startup, Bright, Dim };

inline bool IsBold(TextAttribute attribute) { return attribute == TextAttribute::Bright; }

// Combining marks kept on one character; later ones are dropped.
inline constexpr int MarksPerCell = 4;

struct ScreenCell {
  char32_t Character = U' ';
  std::array<char32_t, MarksPerCell> Marks{};  // joined marks, the unused ones 0
  TextAttribute Attribute = TextAttribute::Startup;
  uint8_t Width = 1;  // 1 a narrow character, 2 the left half of a wide one, 0 its right half
};

inline bool IsBlankCell(const ScreenCell& cell) {
  return cell.Character == U' ' && cell.Marks[0] == 0 && cell.Width == 1;
}

// How the model is shown: not at all (tests of the rules), on a terminal, or as
// plain text.
enum class Rendering : uint8_t { None, Terminal, Plain };

// The columns of a row changed since the row was last rendered; From 0: none.
// A window has up to 65,535 columns.
struct RowDamage {
  uint16_t From = 0;
  uint16_t To = 0;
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
  // Scrolls since the model was made: a position noted earlier is that many
  // rows higher now.
  uint64_t ScrollCount = 0;
  // Where the last character was stored, while the cursor still stands right
  // after it: the cell a combining mark joins. Row 0: none; ScrolledAway:
  // the cell has left the window, and its marks go with it.
  static constexpr int ScrolledAway = -1;
  int JoinRow = 0;
  int JoinColumn = 0;

  // The rendering, and what it has not shown yet.
  Rendering Shown = Rendering::None;
  std::vector<RowDamage> Damage;  // by stored row
  std::string* Output = nullptr;  // where the rendering appends its bytes

  // The terminal's cursor and attribute as the rendering left them; 0 or
  // Unknown when it cannot tell (nothing written yet, a deferred wrap, a
  // character whose width the terminal may count otherwise).
  int TerminalRow = 0;
  int TerminalColumn = 0;
  bool PenKnown = false;
  TextAttribute Pen = TextAttribute::Startup;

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
  RowDamage& DamageOf(int row) { return Damage[static_cast<std::size_t>(StoredRow(row))]; }
};

// A window of rows x columns, all blank, cursor at 1,1, start-up attribute,
// shown as rendering says (appending to output, which may be null for None).
void ResetModel(ScreenModel& model, int rows, int columns, Rendering rendering = Rendering::None,
                std::string* output = nullptr);
// Blanks every cell in the current attribute; cursor to 1,1.
void ClearModel(ScreenModel& model);
// Moves the cursor; a position outside the window is ignored (false).
bool MoveModelCursor(ScreenModel& model, int column, int row);

// One row down; below the last row the window scrolls up one row (true). The
// rendering sees the line feed first.
bool LineFeed(ScreenModel& model);

// Writes one byte of the programs' own text: 7 is the beep, 8 one column left
// (not past column 1), 10 a line feed, 13 the cursor to column 1; every other
// byte shows as its code page 437 glyph.
void PutOwnByte(ScreenModel& model, uint8_t byte);

// Stores character at the cursor in the current attribute and advances the
// cursor by its width (1 or 2), wrapping past the last column.
void PutCharacter(ScreenModel& model, char32_t character, int width);

// Writes count narrow characters at the cursor, as that many calls of
// PutCharacter(model, character, 1) would, a row's share in one pass.
void PutNarrowCharacters(ScreenModel& model, const char32_t* characters, std::size_t count);

// Writes the bytes of the programs' own text, as PutOwnByte would one by one.
void PutOwnBytes(ScreenModel& model, std::string_view bytes);

// Joins a combining mark to the character written just before it; with none
// (the cursor moved since, or nothing was written), the mark stands on a blank
// of its own.
void PutMark(ScreenModel& model, char32_t mark);

// Blanks the cells from row, column up to the cursor in the current attribute
// and puts the cursor there: the erase of line editing. A row above the window
// counts as row 1, column 1; a column past the last counts as the last.
void EraseBackTo(ScreenModel& model, int row, int column);

// Marks every cell of row changed.
void DamageRow(ScreenModel& model, int row);

// The window takes a new size, keeping what fits: the cells up to the new
// last column, and the rows down to the cursor's (rows above it leave at the
// top when the window has fewer rows than that, as a scroll would take them).
// A wide character cut at the new last column becomes a blank; the cursor
// stays in its cell, or in the last column. The terminal's cursor and
// attribute count as unknown, so the rendering knows nothing of the old size.
void ResizeModel(ScreenModel& model, int rows, int columns);

}  // namespace console
