// The terminal and plain-text renderings of the screen model.
#include "console/screen_rendering.h"

#include <algorithm>
#include <string>

#include <utf8proc.h>

#include "console/code_page_437.h"

namespace console {

namespace {

// The cells gathered on the stack before they go to the output; a longer row
// goes out in parts.
constexpr int CellsPerPart = 255;

// Puts the UTF-8 of character at out and returns the end.
char* PutUtf8(char* out, char32_t character) {
  if (character < 0x80) {
    *out++ = static_cast<char>(character);
    return out;
  }
  return out + utf8proc_encode_char(static_cast<utf8proc_int32_t>(character), reinterpret_cast<utf8proc_uint8_t*>(out));
}

// A cell's character and marks; at most 4 + 4 x MarksPerCell bytes at out.
char* PutCell(char* out, const ScreenCell& cell) {
  out = PutUtf8(out, cell.Character);
  for (char32_t mark : cell.Marks) {
    if (mark == 0) break;
    out = PutUtf8(out, mark);
  }
  return out;
}
constexpr std::size_t LongestCell = 4 + 4 * MarksPerCell;

// Every terminal shows ASCII and the glyphs of code page 437 in one column; of
// any other character it may count the width otherwise than the model does.
bool WidthIsCertain(const ScreenCell& cell) {
  return cell.Width == 1 && cell.Marks[0] == 0 && (cell.Character < 0x80 || CodePage437Byte(cell.Character) >= 0);
}

// The last column of a row that is not a blank in the start-up form; 0 for a
// blank row.
int LastShownColumn(const ScreenCell* cells, int columns) {
  int last = columns;
  while (last > 0 && IsBlankCell(cells[last - 1])) --last;
  return last;
}

// ---- Terminal ----

// Puts the decimal digits of value (0 to 65,535) at out and returns their end.
char* PutPosition(char* out, int value) {
  char digits[5];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && count < 5);
  while (count > 0) *out++ = digits[--count];
  return out;
}

void MoveTerminalCursor(ScreenModel& model, int row, int column) {
  if (model.TerminalRow == row && model.TerminalColumn == column) return;
  std::string& out = *model.Output;
  if (model.TerminalRow == row && model.TerminalColumn != 0 && column == 1) {
    out += '\r';
  } else if (model.TerminalRow == row && model.TerminalColumn == column + 1) {
    out += '\b';
  } else {
    // ESC [ row ; column H
    char move[16] = {'\x1b', '['};
    char* end = PutPosition(move + 2, row);
    *end++ = ';';
    end = PutPosition(end, column);
    *end++ = 'H';
    out.append(move, static_cast<std::size_t>(end - move));
  }
  model.TerminalRow = row;
  model.TerminalColumn = column;
}

void SetPen(ScreenModel& model, TextAttribute wanted) {
  if (model.PenKnown && model.Pen == wanted) return;
  switch (wanted) {
    case TextAttribute::Startup:
      *model.Output += "\x1b[0m";
      break;
    case TextAttribute::Bright:
      *model.Output += "\x1b[1m";
      break;
    case TextAttribute::Dim:
      *model.Output += "\x1b[22m";
      break;
  }
  model.Pen = wanted;
  model.PenKnown = true;
}

// Clears the terminal's screen in the pen given and homes its cursor.
void ClearTerminal(ScreenModel& model, TextAttribute pen) {
  SetPen(model, pen);
  *model.Output += "\x1b[H\x1b[2J";
  model.TerminalRow = 1;
  model.TerminalColumn = 1;
}

// The changed cells of one row. A span that begins on the right half of a wide
// character begins on its left half.
void RenderRowToTerminal(ScreenModel& model, int row) {
  RowDamage& damage = model.DamageOf(row);
  if (damage.From == 0) return;
  int from = damage.From;
  const int to = damage.To;
  damage = RowDamage{};
  const ScreenCell* cells = model.RowCells(row);
  if (cells[from - 1].Width == 0 && from > 1) --from;
  char run[CellsPerPart * LongestCell];
  char* end = run;
  auto emitRun = [&model, &run, &end]() {
    model.Output->append(run, static_cast<std::size_t>(end - run));
    end = run;
  };
  for (int column = from; column <= to; ++column) {
    const ScreenCell& cell = cells[column - 1];
    if (cell.Width == 0) continue;
    if (model.TerminalRow != row || model.TerminalColumn != column || !model.PenKnown ||
        model.Pen != cell.Attribute) {
      emitRun();
      MoveTerminalCursor(model, row, column);
      SetPen(model, cell.Attribute);
    } else if (end + LongestCell + 1 > run + sizeof run) {
      emitRun();
    }
    end = PutCell(end, cell);
    const int last = column + (cell.Width == 2 ? 1 : 0);
    if (last == model.Columns) {
      // Back to column 1 at once: no deferred wrap is left on the terminal.
      *end++ = '\r';
      model.TerminalColumn = 1;
    } else if (WidthIsCertain(cell)) {
      model.TerminalColumn = last + 1;
    } else {
      model.TerminalColumn = 0;
    }
  }
  emitRun();
}

void RenderAllToTerminal(ScreenModel& model) {
  for (int row = 1; row <= model.Rows; ++row) RenderRowToTerminal(model, row);
}

// ---- Plain text ----

void WritePlainRow(ScreenModel& model, int row) {
  model.DamageOf(row) = RowDamage{};
  const ScreenCell* cells = model.RowCells(row);
  const int last = LastShownColumn(cells, model.Columns);
  char line[CellsPerPart * LongestCell + 2];
  char* end = line;
  for (int from = 0; from < last; from += CellsPerPart) {
    if (from > 0) {
      model.Output->append(line, static_cast<std::size_t>(end - line));
      end = line;
    }
    const int to = std::min(last, from + CellsPerPart);
    for (int column = from; column < to; ++column) {
      const ScreenCell& cell = cells[column];
      if (cell.Width == 0) continue;
      if (cell.Character < 0x80 && cell.Marks[0] == 0) {
        *end++ = static_cast<char>(cell.Character);  // ASCII, the most of any listing
      } else {
        end = PutCell(end, cell);
      }
    }
  }
  *end++ = '\r';
  *end++ = '\n';
  model.Output->append(line, static_cast<std::size_t>(end - line));
}

}  // namespace

void RenderLineFeed(ScreenModel& model) {
  switch (model.Shown) {
    case Rendering::None:
      return;
    case Rendering::Terminal:
      RenderAllToTerminal(model);
      MoveTerminalCursor(model, model.CursorRow, model.CursorColumn);
      *model.Output += '\n';
      if (model.TerminalRow < model.Rows) ++model.TerminalRow;
      return;
    case Rendering::Plain:
      // A row about to scroll out unwritten goes first.
      if (model.CursorRow == model.Rows && model.Rows > 1 && model.DamageOf(1).From != 0) WritePlainRow(model, 1);
      WritePlainRow(model, model.CursorRow);
      return;
  }
}

void RenderClear(ScreenModel& model) {
  switch (model.Shown) {
    case Rendering::None:
      return;
    case Rendering::Terminal:
      ClearTerminal(model, model.Attribute);
      return;
    case Rendering::Plain:
      RenderChangedRows(model);
      return;
  }
}

void RenderBeep(ScreenModel& model) {
  if (model.Shown == Rendering::Terminal) *model.Output += '\a';
}

void RenderChanges(ScreenModel& model) {
  if (model.Shown != Rendering::Terminal) return;
  RenderAllToTerminal(model);
  MoveTerminalCursor(model, model.CursorRow, model.CursorColumn);
}

bool HasChanges(const ScreenModel& model) {
  for (const RowDamage& damage : model.Damage)
    if (damage.From != 0) return true;
  return false;
}

void RenderChangedRows(ScreenModel& model) {
  if (model.Shown != Rendering::Plain) return;
  for (int row = 1; row <= model.Rows; ++row)
    if (model.DamageOf(row).From != 0) WritePlainRow(model, row);
}

void Repaint(ScreenModel& model) {
  if (model.Shown != Rendering::Terminal) return;
  model.PenKnown = false;
  ClearTerminal(model, TextAttribute::Startup);
  for (int row = 1; row <= model.Rows; ++row) {
    const int last = LastShownColumn(model.RowCells(row), model.Columns);
    model.DamageOf(row) = last == 0 ? RowDamage{} : RowDamage{1, static_cast<uint16_t>(last)};
  }
  RenderChanges(model);
}

void RenderStartupAttribute(ScreenModel& model) {
  if (model.Shown == Rendering::Terminal) SetPen(model, TextAttribute::Startup);
}

}  // namespace console
