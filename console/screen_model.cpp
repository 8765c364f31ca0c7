// The screen model's rules: wrap at once past the last column, scroll below
// the last row, wide characters and their halves, combining marks, and the four
// bytes of the programs' own texts that act.
#include "console/screen_model.h"

#include <algorithm>
#include <array>

#include "console/code_page_437.h"
#include "console/screen_rendering.h"

namespace console {

namespace {

void Damage(ScreenModel& model, int row, int from, int to) {
  if (model.Shown == Rendering::None) return;
  RowDamage& damage = model.DamageOf(row);
  if (damage.From == 0) {
    damage.From = static_cast<uint16_t>(from);
    damage.To = static_cast<uint16_t>(to);
  } else {
    damage.From = static_cast<uint16_t>(std::min<int>(damage.From, from));
    damage.To = static_cast<uint16_t>(std::max<int>(damage.To, to));
  }
}

// A row of blank cells in the start-up attribute, as wide as the widest window
// made: copied whole, it blanks a row several times faster than a
// cell-by-cell fill of the 22-byte cells.
std::vector<ScreenCell> BlankRow(256);

void WidenBlankRow(int columns) {
  if (BlankRow.size() < static_cast<std::size_t>(columns)) BlankRow.resize(static_cast<std::size_t>(columns));
}

// Field by field: a whole cell built on the stack and then copied costs a
// store forwarding stall on every character.
void SetCell(ScreenCell& cell, char32_t character, TextAttribute attribute, uint8_t width) {
  cell.Character = character;
  cell.Marks.fill(0);
  cell.Attribute = attribute;
  cell.Width = width;
}

ScreenCell BlankCell(const ScreenModel& model) {
  ScreenCell blank;
  blank.Attribute = model.Attribute;
  return blank;
}

// Before cells first to last of row are written over: a wide character that
// only partly lies among them loses its other half too.
void BlankSplitHalves(ScreenModel& model, int row, int first, int last) {
  ScreenCell* cells = model.RowCells(row);
  if (cells[first - 1].Width == 0 && first > 1) {
    cells[first - 2] = BlankCell(model);
    Damage(model, row, first - 1, first - 1);
  }
  if (cells[last - 1].Width == 2 && last < model.Columns) {
    cells[last] = BlankCell(model);
    Damage(model, row, last + 1, last + 1);
  }
}

// The cursor passed the last column: to column 1 of the next row.
void Wrap(ScreenModel& model) {
  model.CursorColumn = 1;
  LineFeed(model);
}

}  // namespace

void ResetModel(ScreenModel& model, int rows, int columns, Rendering rendering, std::string* output) {
  WidenBlankRow(columns);
  model.Rows = rows;
  model.Columns = columns;
  model.Attribute = TextAttribute::Startup;
  model.Cells.assign(static_cast<std::size_t>(rows * columns), ScreenCell{});
  model.TopRow = 0;
  model.CursorRow = 1;
  model.CursorColumn = 1;
  model.ScrollCount = 0;
  model.JoinRow = 0;
  model.Shown = rendering;
  model.Output = output;
  model.Damage.assign(static_cast<std::size_t>(rows), RowDamage{});
  model.TerminalRow = 0;
  model.TerminalColumn = 0;
  model.PenKnown = false;
}

void ClearModel(ScreenModel& model) {
  RenderClear(model);
  std::fill(model.Cells.begin(), model.Cells.end(), BlankCell(model));
  std::fill(model.Damage.begin(), model.Damage.end(), RowDamage{});
  model.CursorRow = 1;
  model.CursorColumn = 1;
  model.JoinRow = 0;
}

bool MoveModelCursor(ScreenModel& model, int column, int row) {
  if (column < 1 || column > model.Columns || row < 1 || row > model.Rows) return false;
  model.CursorColumn = column;
  model.CursorRow = row;
  model.JoinRow = 0;
  return true;
}

bool LineFeed(ScreenModel& model) {
  RenderLineFeed(model);
  if (model.CursorRow < model.Rows) {
    ++model.CursorRow;
    return false;
  }
  // The rows move up one; the new last row is blank in the start-up attribute,
  // as a terminal scrolls in an empty line.
  std::copy_n(BlankRow.data(), model.Columns, model.RowCells(1));
  if (model.Shown != Rendering::None) model.DamageOf(1) = RowDamage{};
  model.TopRow = model.StoredRow(2);
  ++model.ScrollCount;
  // A cell that scrolls away takes no more marks.
  if (model.JoinRow > 0) model.JoinRow = model.JoinRow == 1 ? ScreenModel::ScrolledAway : model.JoinRow - 1;
  return true;
}

void PutOwnByte(ScreenModel& model, uint8_t byte) {
  switch (byte) {
    case 7:
      RenderBeep(model);
      return;
    case 8:
      if (model.CursorColumn > 1) --model.CursorColumn;
      model.JoinRow = 0;
      return;
    case 10:
      LineFeed(model);
      model.JoinRow = 0;
      return;
    case 13:
      model.CursorColumn = 1;
      model.JoinRow = 0;
      return;
    default:
      PutCharacter(model, GlyphCharacter(byte), 1);
  }
}

void PutCharacter(ScreenModel& model, char32_t character, int width) {
  if (width == 2 && model.Columns < 2) {
    // A window one column wide has no room for a wide character.
    character = U'\uFFFD';
    width = 1;
  }
  if (width == 2 && model.CursorColumn == model.Columns) {
    // It does not fit the last column, which is left blank.
    BlankSplitHalves(model, model.CursorRow, model.CursorColumn, model.CursorColumn);
    model.At(model.CursorRow, model.CursorColumn) = BlankCell(model);
    Damage(model, model.CursorRow, model.CursorColumn, model.CursorColumn);
    Wrap(model);
  }
  const int row = model.CursorRow, column = model.CursorColumn;
  const int last = column + width - 1;
  BlankSplitHalves(model, row, column, last);
  ScreenCell* cell = &model.At(row, column);
  SetCell(cell[0], character, model.Attribute, static_cast<uint8_t>(width));
  if (width == 2) SetCell(cell[1], 0, model.Attribute, 0);
  Damage(model, row, column, last);
  model.JoinRow = row;
  model.JoinColumn = column;
  if (last < model.Columns) {
    model.CursorColumn = last + 1;
  } else {
    // The wrap happens at once; the mark that follows still joins this cell.
    Wrap(model);
  }
}

void PutMark(ScreenModel& model, char32_t mark) {
  if (model.JoinRow == 0) {
    // Nothing to join: the mark stands on a blank.
    PutCharacter(model, U' ', 1);
  }
  if (model.JoinRow == ScreenModel::ScrolledAway) return;
  ScreenCell& cell = model.At(model.JoinRow, model.JoinColumn);
  for (char32_t& slot : cell.Marks) {
    if (slot == 0) {
      slot = mark;
      Damage(model, model.JoinRow, model.JoinColumn, model.JoinColumn + cell.Width - 1);
      return;
    }
  }
}

void EraseBackTo(ScreenModel& model, int row, int column) {
  if (row < 1) {
    row = 1;
    column = 1;
  }
  column = std::min(column, model.Columns);
  const int cursorRow = model.CursorRow, cursorColumn = model.CursorColumn;
  for (int r = row; r <= cursorRow; ++r) {
    const int first = r == row ? column : 1;
    const int last = r == cursorRow ? cursorColumn - 1 : model.Columns;
    if (first > last) continue;
    BlankSplitHalves(model, r, first, last);
    ScreenCell* cells = model.RowCells(r);
    std::fill(cells + first - 1, cells + last, BlankCell(model));
    Damage(model, r, first, last);
  }
  model.CursorRow = row;
  model.CursorColumn = column;
  model.JoinRow = 0;
}

void DamageRow(ScreenModel& model, int row) { Damage(model, row, 1, model.Columns); }

void ResizeModel(ScreenModel& model, int rows, int columns) {
  WidenBlankRow(columns);
  const int dropped = std::max(0, model.CursorRow - rows);
  const int kept = std::min(model.Rows - dropped, rows);
  const int width = std::min(model.Columns, columns);
  std::vector<ScreenCell> cells(static_cast<std::size_t>(rows * columns), ScreenCell{});
  for (int row = 1; row <= kept; ++row) {
    const ScreenCell* from = model.RowCells(row + dropped);
    ScreenCell* to = cells.data() + static_cast<std::size_t>((row - 1) * columns);
    std::copy(from, from + width, to);
    ScreenCell& last = to[width - 1];
    if (last.Width == 2) last = ScreenCell{U' ', {}, last.Attribute, 1};
  }
  model.Rows = rows;
  model.Columns = columns;
  model.Cells = std::move(cells);
  model.TopRow = 0;
  model.CursorRow -= dropped;
  model.CursorColumn = std::min(model.CursorColumn, columns);
  model.ScrollCount += static_cast<uint64_t>(dropped);
  model.JoinRow = 0;
  model.Damage.assign(static_cast<std::size_t>(rows), RowDamage{});
  model.TerminalRow = 0;
  model.TerminalColumn = 0;
  model.PenKnown = false;
}

// Row by row: the cells a run covers on one row are written in one pass when
// none of them is half of a wide character; otherwise character by character.
void PutNarrowCharacters(ScreenModel& model, const char32_t* characters, std::size_t count) {
  while (count > 0) {
    const int row = model.CursorRow, column = model.CursorColumn;
    const std::size_t room = static_cast<std::size_t>(model.Columns - column + 1);
    const int run = static_cast<int>(count < room ? count : room);
    ScreenCell* cells = &model.At(row, column);
    bool narrow = true;
    for (int k = 0; k < run; ++k) narrow &= cells[k].Width == 1;
    if (!narrow) {
      PutCharacter(model, *characters, 1);
      ++characters;
      --count;
      continue;
    }
    const TextAttribute attribute = model.Attribute;
    for (int k = 0; k < run; ++k) SetCell(cells[k], characters[k], attribute, 1);
    const int last = column + run - 1;
    Damage(model, row, column, last);
    model.JoinRow = row;
    model.JoinColumn = last;
    characters += run;
    count -= static_cast<std::size_t>(run);
    if (last < model.Columns) {
      model.CursorColumn = last + 1;
    } else {
      Wrap(model);
    }
  }
}

void PutOwnBytes(ScreenModel& model, std::string_view bytes) {
  char32_t glyphs[128];
  std::size_t held = 0;
  for (const char byte : bytes) {
    const auto value = static_cast<uint8_t>(byte);
    const bool acts = value == 7 || value == 8 || value == 10 || value == 13;
    if (acts || held == sizeof glyphs / sizeof *glyphs) {
      PutNarrowCharacters(model, glyphs, held);
      held = 0;
    }
    if (acts) {
      PutOwnByte(model, value);
    } else {
      glyphs[held++] = value >= 0x20 && value < 0x7F ? value : GlyphCharacter(value);
    }
  }
  PutNarrowCharacters(model, glyphs, held);
}

}  // namespace console
