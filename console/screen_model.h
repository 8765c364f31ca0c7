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
// The model knows nothing of how it is shown. It keeps which cells changed
// since they were last shown (the damage), and it tells whoever watches it
// (console/screen_rendering.h) of the moments a rendering must act before the
// model moves on: a line feed or a wrap before the cursor leaves its row, a
// clear before the window is blanked, and the beep.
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
using CellMarks = std::array<char32_t, MarksPerCell>;  // joined marks, the unused ones 0

inline constexpr char32_t BlankCharacter = 0x20;

// A cell as it is read back.
struct ScreenCell {
  char32_t Character = BlankCharacter;
  CellMarks Marks{};
  TextAttribute Attribute = TextAttribute::Startup;
  uint8_t Width = 1;  // 1 a narrow character, 2 the left half of a wide one, 0 its right half
};

inline bool IsBlankCell(const ScreenCell& cell) {
  return cell.Character == BlankCharacter && cell.Marks[0] == 0 && cell.Width == 1;
}

// A cell as it is stored: four bytes, the code point in bits 0-20, the width in
// bits 21-22, the attribute in bits 23-24, and bit 25 set when the cell has
// marks, which are kept aside (nearly no cell has one). A printable ASCII
// character in the start-up attribute is its byte plus WidthOne.
using StoredCell = uint32_t;
inline constexpr StoredCell CharacterBits = 0x1FFFFF;
inline constexpr int WidthShift = 21;
inline constexpr int AttributeShift = 23;
inline constexpr StoredCell WidthOne = StoredCell{1} << WidthShift;
inline constexpr StoredCell AttributeBits = StoredCell{3} << AttributeShift;
inline constexpr StoredCell HasMarks = StoredCell{1} << 25;
inline constexpr StoredCell BlankStored = BlankCharacter | WidthOne;

inline constexpr StoredCell StoreCell(char32_t character, TextAttribute attribute, int width) {
  return (character & CharacterBits) | static_cast<StoredCell>(width) << WidthShift |
         static_cast<StoredCell>(attribute) << AttributeShift;
}
inline constexpr int StoredWidth(StoredCell cell) { return static_cast<int>(cell >> WidthShift & 3); }
inline constexpr TextAttribute StoredAttribute(StoredCell cell) {
  return static_cast<TextAttribute>(cell >> AttributeShift & 3);
}
// A blank in any attribute: it shows as nothing at the end of a row.
inline constexpr bool IsBlankStored(StoredCell cell) { return (cell & ~AttributeBits) == BlankStored; }
// Printable ASCII, narrow and without marks, in any attribute.
inline constexpr bool IsAsciiStored(StoredCell cell) { return (cell & ~(AttributeBits | 0x7F)) == WidthOne; }

// The moments the model tells its watcher of, before it acts.
enum class ModelEvent : uint8_t {
  LineFeed,  // the cursor leaves its row downwards by a line feed
  Wrap,      // the cursor leaves its last column for the next row
  Clear,     // the window is about to be blanked
  Beep,
};

// The columns of a row changed since the row was last shown; From 0: none.
// A window has up to 65,535 columns.
struct RowDamage {
  uint16_t From = 0;
  uint16_t To = 0;
};

struct ScreenModel;
using ModelWatcher = void (*)(void* watcher, ScreenModel& model, ModelEvent event);

// The rows are kept as a ring: a scroll blanks the row that leaves at the top
// and makes it the new last row, so no cell moves.
struct ScreenModel {
  int Rows = 25;
  int Columns = 80;
  std::vector<StoredCell> Cells;  // Rows stored rows of Columns cells each
  std::vector<CellMarks> Marks;   // by cell, made at the first mark; valid where HasMarks is set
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

  // A row written only left to right onto blanks: its text as written, in
  // UTF-8, so that it reads back without its cells (the plain rendering of a
  // listing row). AppendedRow is the stored row, -1 for none;
  // AppendedEnd the column after the text. RowBlank says, by stored row,
  // that nothing was written on it since it was blanked.
  int AppendedRow = -1;
  int AppendedEnd = 1;
  std::string AppendedText;
  std::vector<uint8_t> RowBlank;

  // What has not been shown yet, kept once a watcher wants it.
  bool KeepsDamage = false;
  std::vector<RowDamage> Damage;  // by stored row
  ModelWatcher Watch = nullptr;
  void* Watcher = nullptr;

  // The stored row (0-based) that shows as row (1-based).
  int StoredRow(int row) const {
    int stored = TopRow + row - 1;
    return stored < Rows ? stored : stored - Rows;
  }
  std::size_t CellIndex(int row, int column) const {
    return static_cast<std::size_t>(StoredRow(row)) * static_cast<std::size_t>(Columns) +
           static_cast<std::size_t>(column - 1);
  }
  StoredCell* RowCells(int row) { return Cells.data() + CellIndex(row, 1); }
  const StoredCell* RowCells(int row) const { return Cells.data() + CellIndex(row, 1); }
  // The cell as it is read back, its marks included.
  ScreenCell At(int row, int column) const;
  RowDamage& DamageOf(int row) { return Damage[static_cast<std::size_t>(StoredRow(row))]; }
  const RowDamage& DamageOf(int row) const { return Damage[static_cast<std::size_t>(StoredRow(row))]; }
};

// The marks of a stored cell; all 0 without any.
CellMarks MarksOf(const ScreenModel& model, std::size_t index);

// A window of rows x columns, all blank, cursor at 1,1, start-up attribute,
// unwatched.
void ResetModel(ScreenModel& model, int rows, int columns);
// From now on the model keeps its damage and tells watch of its events.
void WatchModel(ScreenModel& model, ModelWatcher watch, void* watcher);
// Blanks every cell in the current attribute; cursor to 1,1.
void ClearModel(ScreenModel& model);
// Moves the cursor; a position outside the window is ignored (false).
bool MoveModelCursor(ScreenModel& model, int column, int row);

// One row down; below the last row the window scrolls up one row (true). The
// watcher sees the line feed first.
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

// The same for bytes that are all printable ASCII (0x20 to 0x7E): each byte
// is copied into its cell.
void PutPrintableAscii(ScreenModel& model, const char* bytes, std::size_t count);

// The length of the run of printable ASCII bytes that text begins with.
std::size_t PrintableAsciiPrefix(std::string_view text);
// Whether every byte of text is printable ASCII.
bool IsPrintableAscii(std::string_view text);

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

// Whether nothing was written on row since a clear or a scroll blanked it.
inline bool RowIsBlank(const ScreenModel& model, int row) {
  return model.RowBlank[static_cast<std::size_t>(model.StoredRow(row))] != 0;
}

// The cursor's row, its cells and marks, and where the cursor, the cell a
// mark joins and the attribute stood: to be put back later as they were.
struct SavedCursorRow {
  int Row = 0;
  std::vector<StoredCell> Cells;
  std::vector<CellMarks> Marks;
  int CursorColumn = 1;
  int JoinRow = 0;
  int JoinColumn = 0;
  TextAttribute Attribute = TextAttribute::Startup;
};
void SaveCursorRow(const ScreenModel& model, SavedCursorRow& saved);
void RestoreCursorRow(ScreenModel& model, const SavedCursorRow& saved);

// The window takes a new size, keeping what fits: the cells up to the new
// last column, and the rows down to the cursor's (rows above it leave at the
// top when the window has fewer rows than that, as a scroll would take them).
// A wide character cut at the new last column becomes a blank; the cursor
// stays in its cell, or in the last column. Nothing counts as changed: the
// renderings show the new window anew.
void ResizeModel(ScreenModel& model, int rows, int columns);

}  // namespace console
