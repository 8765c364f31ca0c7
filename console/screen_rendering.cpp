// The terminal and plain-text renderings of the screen model.
#include "console/screen_rendering.h"

#include <algorithm>
#include <string>

#include <utf8proc.h>

#include "console/code_page_437.h"

namespace console {

namespace {

// Puts the UTF-8 of character at out and returns the end.
char* PutUtf8(char* out, char32_t character) {
  if (character < 0x80) {
    *out++ = static_cast<char>(character);
    return out;
  }
  return out + utf8proc_encode_char(static_cast<utf8proc_int32_t>(character), reinterpret_cast<utf8proc_uint8_t*>(out));
}

constexpr std::size_t LongestCell = 4 + 4 * MarksPerCell;

// Puts a cell's character and marks at out, at most LongestCell bytes, and
// returns the end.
char* PutCell(char* out, const ScreenModel& model, std::size_t index) {
  out = PutUtf8(out, model.Cells[index] & CharacterBits);
  if ((model.Cells[index] & HasMarks) != 0) {
    for (char32_t mark : model.Marks[index]) {
      if (mark == 0) break;
      out = PutUtf8(out, mark);
    }
  }
  return out;
}

void AppendCell(std::string& out, const ScreenModel& model, std::size_t index) {
  char bytes[LongestCell];
  out.append(bytes, static_cast<std::size_t>(PutCell(bytes, model, index) - bytes));
}

// Every terminal shows ASCII and the glyphs of code page 437 in one column; of
// any other character it may count the width otherwise than the model does.
bool WidthIsCertain(StoredCell cell) {
  const char32_t character = cell & CharacterBits;
  return StoredWidth(cell) == 1 && (cell & HasMarks) == 0 && (character < 0x80 || CodePage437Byte(character) >= 0);
}

// The last column of a row that is not a blank; 0 for a blank row.
int LastShownColumn(const StoredCell* cells, int columns) {
  int last = columns;
  while (last > 0 && IsBlankStored(cells[last - 1])) --last;
  return last;
}

// ---- Terminal ----

// Appends the decimal digits of value (0 to 65,535).
void AppendPosition(std::string& out, int value) {
  char digits[8];
  char* end = digits + sizeof digits;
  char* start = end;
  do {
    *--start = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  out.append(start, static_cast<std::size_t>(end - start));
}

void MoveTerminalCursor(ScreenRendering& rendering, int row, int column) {
  if (rendering.TerminalRow == row && rendering.TerminalColumn == column) return;
  std::string& out = *rendering.Output;
  if (rendering.TerminalRow == row && rendering.TerminalColumn != 0 && column == 1) {
    out += '\r';
  } else if (rendering.TerminalRow == row && rendering.TerminalColumn == column + 1) {
    out += '\b';
  } else {
    // ESC [ row ; column H
    out += "\x1b[";
    AppendPosition(out, row);
    out += ';';
    AppendPosition(out, column);
    out += 'H';
  }
  rendering.TerminalRow = row;
  rendering.TerminalColumn = column;
}

void SetPen(ScreenRendering& rendering, TextAttribute wanted) {
  if (rendering.PenKnown && rendering.Pen == wanted) return;
  switch (wanted) {
    case TextAttribute::Startup:
      *rendering.Output += "\x1b[0m";
      break;
    case TextAttribute::Bright:
      *rendering.Output += "\x1b[1m";
      break;
    case TextAttribute::Dim:
      *rendering.Output += "\x1b[22m";
      break;
  }
  rendering.Pen = wanted;
  rendering.PenKnown = true;
}

// Clears the terminal's screen in the pen given and homes its cursor.
void ClearTerminal(ScreenRendering& rendering, TextAttribute pen) {
  SetPen(rendering, pen);
  *rendering.Output += "\x1b[H\x1b[2J";
  rendering.TerminalRow = 1;
  rendering.TerminalColumn = 1;
}

// The cells from column on that are printable ASCII in the attribute of the
// first, short of the last column and of to: written as their bytes.
int AsciiRunEnd(const ScreenModel& model, const StoredCell* cells, int column, int to) {
  const StoredCell pen = cells[column - 1] & AttributeBits;
  const int end = std::min(to + 1, model.Columns);
  int next = column;
  while (next < end && IsAsciiStored(cells[next - 1]) && (cells[next - 1] & AttributeBits) == pen) ++next;
  return next;
}

// The changed cells of one row. A span that begins on the right half of a wide
// character begins on its left half.
void RenderRowToTerminal(ScreenRendering& rendering, int row) {
  ScreenModel& model = *rendering.Model;
  RowDamage& damage = model.DamageOf(row);
  if (damage.From == 0) return;
  int column = damage.From;
  const int to = damage.To;
  damage = RowDamage{};
  const StoredCell* cells = model.RowCells(row);
  const std::size_t first = model.CellIndex(row, 1);
  if (StoredWidth(cells[column - 1]) == 0 && column > 1) --column;
  std::string& out = *rendering.Output;
  while (column <= to) {
    const StoredCell cell = cells[column - 1];
    if (StoredWidth(cell) == 0) {
      ++column;
      continue;
    }
    MoveTerminalCursor(rendering, row, column);
    SetPen(rendering, StoredAttribute(cell));
    const int runEnd = AsciiRunEnd(model, cells, column, to);
    if (runEnd > column) {
      const std::size_t start = out.size();
      out.resize(start + static_cast<std::size_t>(runEnd - column));
      char* bytes = out.data() + start;
      for (int k = column; k < runEnd; ++k) *bytes++ = static_cast<char>(cells[k - 1]);
      rendering.TerminalColumn = column = runEnd;
      continue;
    }
    AppendCell(out, model, first + static_cast<std::size_t>(column - 1));
    const int last = column + (StoredWidth(cell) == 2 ? 1 : 0);
    if (last == model.Columns) {
      // Back to column 1 at once: no deferred wrap is left on the terminal.
      out += '\r';
      rendering.TerminalColumn = 1;
    } else {
      rendering.TerminalColumn = WidthIsCertain(cell) ? last + 1 : 0;
    }
    column = last + 1;
  }
}

void RenderAllToTerminal(ScreenRendering& rendering) {
  for (int row = 1; row <= rendering.Model->Rows; ++row) RenderRowToTerminal(rendering, row);
}

void TerminalLineFeed(ScreenRendering& rendering) {
  const ScreenModel& model = *rendering.Model;
  RenderAllToTerminal(rendering);
  MoveTerminalCursor(rendering, model.CursorRow, model.CursorColumn);
  *rendering.Output += '\n';
  if (rendering.TerminalRow < model.Rows) ++rendering.TerminalRow;
}

}  // namespace

// ---- Plain text ----

namespace {

// The window row (1-based) that stored row shows as.
int WindowRow(const ScreenModel& model, int stored) {
  const int row = stored - model.TopRow;
  return (row < 0 ? row + model.Rows : row) + 1;
}

// Appends columns from to to of row (1-based, inclusive) as text.
void AppendColumns(ScreenRendering& rendering, int row, int from, int to) {
  const ScreenModel& model = *rendering.Model;
  const StoredCell* cells = model.RowCells(row);
  std::string& out = *rendering.Output;
  const std::size_t start = out.size();
  const int count = std::max(0, to - from + 1);
  out.resize(start + static_cast<std::size_t>(count));
  char* bytes = out.data() + start;
  // Two plain loops, which the compiler turns into vector code: whether every
  // cell is printable ASCII, and each cell's low byte.
  const StoredCell* span = cells + from - 1;
  StoredCell notAscii = 0;
  for (int k = 0; k < count; ++k) notAscii |= (span[k] & ~(AttributeBits | 0x7F)) ^ WidthOne;
  for (int k = 0; k < count; ++k) bytes[k] = static_cast<char>(span[k]);
  if (notAscii == 0) return;  // the most of any listing
  out.resize(start);
  char text[1024];
  char* end = text;
  const std::size_t first = model.CellIndex(row, 1);
  for (int column = from; column <= to; ++column) {
    const StoredCell cell = cells[column - 1];
    if (IsAsciiStored(cell) && end < text + sizeof text) {
      *end++ = static_cast<char>(cell);
      continue;
    }
    if (StoredWidth(cell) == 0) continue;
    if (end + LongestCell > text + sizeof text) {
      out.append(text, static_cast<std::size_t>(end - text));
      end = text;
    }
    end = PutCell(end, model, first + static_cast<std::size_t>(column - 1));
  }
  out.append(text, static_cast<std::size_t>(end - text));
}

void AppendRepeated(std::string& out, char byte, int count) {
  if (count > 0) out.append(static_cast<std::size_t>(count), byte);
}

// The typed row, written so far up to OpenColumns, brought up to target
// columns: what changed among the columns written is written over after BS,
// and columns written that the row no longer shows are blanked (and, unless
// the row is finishing, stepped back over).
void WriteOpenRowUpTo(ScreenRendering& rendering, int row, int target, bool finishing) {
  ScreenModel& model = *rendering.Model;
  RowDamage& damage = model.DamageOf(row);
  const StoredCell* cells = model.RowCells(row);
  std::vector<StoredCell>& written = rendering.OpenCells;
  int from = rendering.OpenColumns + 1;
  if (damage.From != 0 && damage.From < from) {
    // From the first column that shows otherwise than written.
    from = damage.From;
    while (from <= target && from < rendering.OpenColumns + 1 && cells[from - 1] == written[from - 1] &&
           (cells[from - 1] & HasMarks) == 0)
      ++from;
  }
  written.assign(cells, cells + target);
  std::string& out = *rendering.Output;
  AppendRepeated(out, '\b', rendering.OpenColumns + 1 - from);
  AppendColumns(rendering, row, from, target);
  const int left = rendering.OpenColumns - std::max(target, from - 1);
  AppendRepeated(out, ' ', left);
  if (!finishing) AppendRepeated(out, '\b', left);
  rendering.OpenColumns = target;
  damage = RowDamage{};
}

void WritePlainRow(ScreenRendering& rendering, int row) {
  ScreenModel& model = *rendering.Model;
  const int stored = model.StoredRow(row);
  if (stored == rendering.OpenRow) {
    WriteOpenRowUpTo(rendering, row, LastShownColumn(model.RowCells(row), model.Columns), true);
    rendering.OpenRow = -1;
  } else if (stored == model.AppendedRow) {
    // The row's text as it was written, its trailing blanks trimmed.
    std::size_t length = model.AppendedText.size();
    while (length > 0 && model.AppendedText[length - 1] == ' ') --length;
    rendering.Output->append(model.AppendedText, 0, length);
  } else {
    AppendColumns(rendering, row, 1, LastShownColumn(model.RowCells(row), model.Columns));
  }
  model.DamageOf(row) = RowDamage{};
  rendering.Output->append("\r\n", 2);
}

// The rows left by a wrap above the cursor's row, written in order; those the
// cursor went back to stay for later.
void WriteWrappedRows(ScreenRendering& rendering) {
  if (rendering.WrappedRows.empty()) return;
  const ScreenModel& model = *rendering.Model;
  std::vector<int> kept;
  for (int stored : rendering.WrappedRows) {
    const int row = WindowRow(model, stored);
    if (row < model.CursorRow) {
      WritePlainRow(rendering, row);
    } else if (row > model.CursorRow) {
      kept.push_back(stored);
    }
  }
  rendering.WrappedRows = std::move(kept);
}

// Row 1 goes out before the window scrolls it away.
void WriteRowLeavingAtTop(ScreenRendering& rendering) {
  ScreenModel& model = *rendering.Model;
  const int top = model.StoredRow(1);
  auto& wrapped = rendering.WrappedRows;
  const bool pending = std::find(wrapped.begin(), wrapped.end(), top) != wrapped.end();
  if (pending || model.DamageOf(1).From != 0 || rendering.OpenRow == top) WritePlainRow(rendering, 1);
  wrapped.erase(std::remove(wrapped.begin(), wrapped.end(), top), wrapped.end());
}

void PlainLineFeed(ScreenRendering& rendering, bool wrapped) {
  ScreenModel& model = *rendering.Model;
  const bool scrolls = model.CursorRow == model.Rows;
  if (scrolls && model.Rows > 1) WriteRowLeavingAtTop(rendering);
  if (scrolls && model.Rows == 1) {
    // The row itself leaves: marks that follow are dropped with it.
    WritePlainRow(rendering, 1);
    rendering.WrappedRows.clear();
    return;
  }
  if (wrapped) {
    rendering.WrappedRows.push_back(model.StoredRow(model.CursorRow));
    return;
  }
  if (!rendering.WrappedRows.empty()) WriteWrappedRows(rendering);
  WritePlainRow(rendering, model.CursorRow);
}

void OnModelEvent(void* watcher, ScreenModel& model, ModelEvent event) {
  auto& rendering = *static_cast<ScreenRendering*>(watcher);
  if (rendering.Kind == Rendering::Terminal) {
    if (event == ModelEvent::LineFeed) TerminalLineFeed(rendering);
    if (event == ModelEvent::Clear) ClearTerminal(rendering, model.Attribute);
    if (event == ModelEvent::Beep) *rendering.Output += '\a';
    return;
  }
  if (event == ModelEvent::Wrap) rendering.Wrapping = true;
  if (event == ModelEvent::LineFeed) {
    PlainLineFeed(rendering, rendering.Wrapping);
    rendering.Wrapping = false;
  }
  if (event == ModelEvent::Clear) RenderChangedRows(rendering);
}

}  // namespace

void AttachRendering(ScreenRendering& rendering, ScreenModel& model, Rendering kind, std::string* output) {
  rendering = ScreenRendering{};
  rendering.Kind = kind;
  rendering.Model = &model;
  rendering.Output = output;
  WatchModel(model, OnModelEvent, &rendering);
}

void RenderChanges(ScreenRendering& rendering) {
  if (rendering.Kind != Rendering::Terminal) return WriteWrappedRows(rendering);
  RenderAllToTerminal(rendering);
  MoveTerminalCursor(rendering, rendering.Model->CursorRow, rendering.Model->CursorColumn);
}

void ShowTypedRow(ScreenRendering& rendering) {
  if (rendering.Kind == Rendering::Terminal) return RenderChanges(rendering);
  if (!rendering.ShowsTyping) return;
  WriteWrappedRows(rendering);
  ScreenModel& model = *rendering.Model;
  const int stored = model.StoredRow(model.CursorRow);
  if (rendering.OpenRow >= 0 && rendering.OpenRow != stored) {
    WritePlainRow(rendering, WindowRow(model, rendering.OpenRow));
  }
  if (rendering.OpenRow != stored) {
    if (model.CursorColumn == 1) return;
    rendering.OpenRow = stored;
    rendering.OpenColumns = 0;
  }
  WriteOpenRowUpTo(rendering, model.CursorRow, model.CursorColumn - 1, false);
}

bool HasChanges(const ScreenModel& model) {
  for (const RowDamage& damage : model.Damage)
    if (damage.From != 0) return true;
  return false;
}

void RenderChangedRows(ScreenRendering& rendering) {
  if (rendering.Kind != Rendering::Plain) return;
  ScreenModel& model = *rendering.Model;
  for (int row = 1; row <= model.Rows; ++row)
    if (model.DamageOf(row).From != 0 || model.StoredRow(row) == rendering.OpenRow) WritePlainRow(rendering, row);
  rendering.WrappedRows.clear();
}

void Repaint(ScreenRendering& rendering) {
  ScreenModel& model = *rendering.Model;
  if (rendering.Kind == Rendering::Plain) {
    // The stored rows were laid out anew: what was held goes as it stands.
    if (rendering.OpenRow >= 0) *rendering.Output += "\r\n";
    rendering.OpenRow = -1;
    rendering.WrappedRows.clear();
    return;
  }
  rendering.PenKnown = false;
  ClearTerminal(rendering, TextAttribute::Startup);
  for (int row = 1; row <= model.Rows; ++row) {
    const int last = LastShownColumn(model.RowCells(row), model.Columns);
    model.DamageOf(row) = last == 0 ? RowDamage{} : RowDamage{1, static_cast<uint16_t>(last)};
  }
  RenderChanges(rendering);
}

void ForgetPen(ScreenRendering& rendering) { rendering.PenKnown = false; }

void RenderStartupAttribute(ScreenRendering& rendering) {
  if (rendering.Kind == Rendering::Terminal) SetPen(rendering, TextAttribute::Startup);
}

}  // namespace console
