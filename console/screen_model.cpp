// The screen model's rules: wrap at once past the last column, scroll below
// the last row, wide characters and their halves, combining marks, and the four
// bytes of the programs' own texts that act.
#include "console/screen_model.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <utf8proc.h>

#include "console/code_page_437.h"

namespace console {

namespace {

void Tell(ScreenModel& model, ModelEvent event) {
  if (model.Watch != nullptr) model.Watch(model.Watcher, model, event);
}

void Damage(ScreenModel& model, int row, int from, int to) {
  if (!model.KeepsDamage) return;
  RowDamage& damage = model.DamageOf(row);
  if (damage.From == 0) {
    damage.From = static_cast<uint16_t>(from);
    damage.To = static_cast<uint16_t>(to);
  } else {
    damage.From = static_cast<uint16_t>(std::min<int>(damage.From, from));
    damage.To = static_cast<uint16_t>(std::max<int>(damage.To, to));
  }
}

StoredCell BlankCell(const ScreenModel& model) { return StoreCell(BlankCharacter, model.Attribute, 1); }

// Row is written otherwise than by appending printable ASCII.
void Touch(ScreenModel& model, int row) {
  const int stored = model.StoredRow(row);
  model.RowBlank[static_cast<std::size_t>(stored)] = 0;
  if (model.AppendedRow == stored) model.AppendedRow = -1;
}

// Characters of columns cells written from column on, whose UTF-8 is bytes:
// the row's text grows when the row was only appended to, or was blank;
// otherwise it has none.
void Append(ScreenModel& model, int row, int column, const char* bytes, std::size_t length, int columns) {
  const int stored = model.StoredRow(row);
  uint8_t& blank = model.RowBlank[static_cast<std::size_t>(stored)];
  if (blank != 0) {
    blank = 0;
    model.AppendedRow = stored;
    model.AppendedEnd = 1;
    model.AppendedText.clear();
  } else if (model.AppendedRow != stored || column < model.AppendedEnd) {
    if (model.AppendedRow == stored) model.AppendedRow = -1;
    return;
  }
  model.AppendedText.append(static_cast<std::size_t>(column - model.AppendedEnd), ' ');
  model.AppendedText.append(bytes, length);
  model.AppendedEnd = column + columns;
}

// Puts the UTF-8 of character at out and returns the end.
char* PutUtf8(char* out, char32_t character) {
  if (character < 0x80) {
    *out++ = static_cast<char>(character);
    return out;
  }
  return out + utf8proc_encode_char(static_cast<utf8proc_int32_t>(character), reinterpret_cast<utf8proc_uint8_t*>(out));
}

void AppendCharacter(ScreenModel& model, int row, int column, char32_t character, int width) {
  char bytes[4];
  Append(model, row, column, bytes, static_cast<std::size_t>(PutUtf8(bytes, character) - bytes), width);
}

// A mark joins the last character of the row's text, or the row has none.
void AppendMark(ScreenModel& model, char32_t mark, int width) {
  const int stored = model.StoredRow(model.JoinRow);
  model.RowBlank[static_cast<std::size_t>(stored)] = 0;
  if (model.AppendedRow != stored) return;
  if (model.JoinColumn + width != model.AppendedEnd) {
    model.AppendedRow = -1;
    return;
  }
  char bytes[4];
  model.AppendedText.append(bytes, static_cast<std::size_t>(PutUtf8(bytes, mark) - bytes));
}

// Before cells first to last of row are written over: a wide character that
// only partly lies among them loses its other half too.
void BlankSplitHalves(ScreenModel& model, int row, int first, int last) {
  StoredCell* cells = model.RowCells(row);
  // Nearly always both ends are narrow cells.
  if (((cells[first - 1] & cells[last - 1]) & WidthOne) != 0) return;
  if (StoredWidth(cells[first - 1]) == 0 && first > 1) {
    cells[first - 2] = BlankCell(model);
    Damage(model, row, first - 1, first - 1);
  }
  if (StoredWidth(cells[last - 1]) == 2 && last < model.Columns) {
    cells[last] = BlankCell(model);
    Damage(model, row, last + 1, last + 1);
  }
}

// The cursor passed the last column: to column 1 of the next row.
void Wrap(ScreenModel& model) {
  Tell(model, ModelEvent::Wrap);
  model.CursorColumn = 1;
  LineFeed(model);
}

// After cells written from column to last of the cursor's row: the cursor
// moves on, wrapping at once past the last column, and the cell at
// joinColumn takes the marks that follow (a mark after the wrap still joins
// it).
void EndWrittenCells(ScreenModel& model, int row, int column, int last, int joinColumn) {
  Damage(model, row, column, last);
  model.JoinRow = row;
  model.JoinColumn = joinColumn;
  if (last < model.Columns) {
    model.CursorColumn = last + 1;
  } else {
    Wrap(model);
  }
}

// After a run of narrow cells: the last of them takes the marks that follow.
void EndNarrowRun(ScreenModel& model, int row, int column, int last) {
  EndWrittenCells(model, row, column, last, last);
}

}  // namespace

ScreenCell ScreenModel::At(int row, int column) const {
  const std::size_t index = CellIndex(row, column);
  const StoredCell stored = Cells[index];
  ScreenCell cell;
  cell.Character = stored & CharacterBits;
  cell.Width = static_cast<uint8_t>(StoredWidth(stored));
  cell.Attribute = StoredAttribute(stored);
  if ((stored & HasMarks) != 0) cell.Marks = Marks[index];
  return cell;
}

CellMarks MarksOf(const ScreenModel& model, std::size_t index) {
  return (model.Cells[index] & HasMarks) != 0 ? model.Marks[index] : CellMarks{};
}

void ResetModel(ScreenModel& model, int rows, int columns) {
  model.Rows = rows;
  model.Columns = columns;
  model.Attribute = TextAttribute::Startup;
  model.Cells.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), BlankStored);
  model.Marks.clear();
  model.TopRow = 0;
  model.CursorRow = 1;
  model.CursorColumn = 1;
  model.ScrollCount = 0;
  model.JoinRow = 0;
  model.KeepsDamage = false;
  model.Damage.assign(static_cast<std::size_t>(rows), RowDamage{});
  model.RowBlank.assign(static_cast<std::size_t>(rows), 1);
  model.AppendedRow = -1;
  model.AppendedText.reserve(256);
  model.Watch = nullptr;
  model.Watcher = nullptr;
}

void WatchModel(ScreenModel& model, ModelWatcher watch, void* watcher) {
  model.KeepsDamage = true;
  model.Watch = watch;
  model.Watcher = watcher;
}

void ClearModel(ScreenModel& model) {
  Tell(model, ModelEvent::Clear);
  std::fill(model.Cells.begin(), model.Cells.end(), BlankCell(model));
  std::fill(model.Damage.begin(), model.Damage.end(), RowDamage{});
  std::fill(model.RowBlank.begin(), model.RowBlank.end(), 1);
  model.AppendedRow = -1;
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
  Tell(model, ModelEvent::LineFeed);
  if (model.CursorRow < model.Rows) {
    ++model.CursorRow;
    return false;
  }
  // The rows move up one; the new last row is blank in the start-up attribute,
  // as a terminal scrolls in an empty line.
  std::fill_n(model.RowCells(1), model.Columns, BlankStored);
  model.DamageOf(1) = RowDamage{};
  model.RowBlank[static_cast<std::size_t>(model.StoredRow(1))] = 1;
  if (model.AppendedRow == model.StoredRow(1)) model.AppendedRow = -1;
  model.TopRow = model.StoredRow(2);
  ++model.ScrollCount;
  // A cell that scrolls away takes no more marks.
  if (model.JoinRow > 0) model.JoinRow = model.JoinRow == 1 ? ScreenModel::ScrolledAway : model.JoinRow - 1;
  return true;
}

void PutOwnByte(ScreenModel& model, uint8_t byte) {
  switch (byte) {
    case 7:
      Tell(model, ModelEvent::Beep);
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
    character = char32_t{0xFFFD};
    width = 1;
  }
  if (width == 2 && model.CursorColumn == model.Columns) {
    // It does not fit the last column, which is left blank.
    BlankSplitHalves(model, model.CursorRow, model.CursorColumn, model.CursorColumn);
    Touch(model, model.CursorRow);
    model.Cells[model.CellIndex(model.CursorRow, model.CursorColumn)] = BlankCell(model);
    Damage(model, model.CursorRow, model.CursorColumn, model.CursorColumn);
    Wrap(model);
  }
  const int row = model.CursorRow, column = model.CursorColumn;
  const int last = column + width - 1;
  BlankSplitHalves(model, row, column, last);
  AppendCharacter(model, row, column, character, width);
  StoredCell* cell = model.Cells.data() + model.CellIndex(row, column);
  cell[0] = StoreCell(character, model.Attribute, width);
  if (width == 2) cell[1] = StoreCell(0, model.Attribute, 0);
  // The marks that follow join the character's first cell.
  EndWrittenCells(model, row, column, last, column);
}

void PutMark(ScreenModel& model, char32_t mark) {
  if (model.JoinRow == 0) {
    // Nothing to join: the mark stands on a blank.
    PutCharacter(model, BlankCharacter, 1);
  }
  if (model.JoinRow == ScreenModel::ScrolledAway) return;
  const std::size_t index = model.CellIndex(model.JoinRow, model.JoinColumn);
  if (model.Marks.empty()) model.Marks.resize(model.Cells.size());
  StoredCell& cell = model.Cells[index];
  if (model.Marks[index][MarksPerCell - 1] == 0 || (cell & HasMarks) == 0)
    AppendMark(model, mark, std::max(StoredWidth(cell), 1));
  if ((cell & HasMarks) == 0) {
    model.Marks[index] = CellMarks{};
    cell |= HasMarks;
  }
  for (char32_t& slot : model.Marks[index]) {
    if (slot == 0) {
      slot = mark;
      Damage(model, model.JoinRow, model.JoinColumn, model.JoinColumn + std::max(StoredWidth(cell), 1) - 1);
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
    Touch(model, r);
    StoredCell* cells = model.RowCells(r);
    std::fill(cells + first - 1, cells + last, BlankCell(model));
    Damage(model, r, first, last);
  }
  model.CursorRow = row;
  model.CursorColumn = column;
  model.JoinRow = 0;
}

void DamageRow(ScreenModel& model, int row) { Damage(model, row, 1, model.Columns); }

void SaveCursorRow(const ScreenModel& model, SavedCursorRow& saved) {
  const int row = model.CursorRow;
  const std::size_t first = model.CellIndex(row, 1), count = static_cast<std::size_t>(model.Columns);
  saved.Row = row;
  saved.Cells.assign(model.Cells.begin() + static_cast<std::ptrdiff_t>(first),
                     model.Cells.begin() + static_cast<std::ptrdiff_t>(first + count));
  saved.Marks.clear();
  for (std::size_t k = 0; k < count; ++k) saved.Marks.push_back(MarksOf(model, first + k));
  saved.CursorColumn = model.CursorColumn;
  saved.JoinRow = model.JoinRow;
  saved.JoinColumn = model.JoinColumn;
  saved.Attribute = model.Attribute;
}

void RestoreCursorRow(ScreenModel& model, const SavedCursorRow& saved) {
  const int row = saved.Row;
  Touch(model, row);
  const std::size_t first = model.CellIndex(row, 1);
  const std::size_t count = std::min(saved.Cells.size(), static_cast<std::size_t>(model.Columns));
  std::copy_n(saved.Cells.begin(), count, model.Cells.begin() + static_cast<std::ptrdiff_t>(first));
  for (std::size_t k = 0; k < count; ++k) {
    if ((saved.Cells[k] & HasMarks) == 0) continue;
    if (model.Marks.empty()) model.Marks.resize(model.Cells.size());
    model.Marks[first + k] = saved.Marks[k];
  }
  DamageRow(model, row);
  model.CursorRow = row;
  model.CursorColumn = saved.CursorColumn;
  model.JoinRow = saved.JoinRow;
  model.JoinColumn = saved.JoinColumn;
  model.Attribute = saved.Attribute;
}

void ResizeModel(ScreenModel& model, int rows, int columns) {
  const int dropped = std::max(0, model.CursorRow - rows);
  const int kept = std::min(model.Rows - dropped, rows);
  const int width = std::min(model.Columns, columns);
  const std::size_t size = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  std::vector<StoredCell> cells(size, BlankStored);
  std::vector<CellMarks> marks(model.Marks.empty() ? 0 : size);
  for (int row = 1; row <= kept; ++row) {
    const std::size_t from = model.CellIndex(row + dropped, 1);
    const std::size_t to = static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns);
    std::copy_n(model.Cells.begin() + static_cast<std::ptrdiff_t>(from), width,
                cells.begin() + static_cast<std::ptrdiff_t>(to));
    if (!marks.empty())
      std::copy_n(model.Marks.begin() + static_cast<std::ptrdiff_t>(from), width,
                  marks.begin() + static_cast<std::ptrdiff_t>(to));
    StoredCell& last = cells[to + static_cast<std::size_t>(width) - 1];
    if (StoredWidth(last) == 2) last = StoreCell(BlankCharacter, StoredAttribute(last), 1);
  }
  model.Rows = rows;
  model.Columns = columns;
  model.Cells = std::move(cells);
  model.Marks = std::move(marks);
  model.TopRow = 0;
  model.CursorRow -= dropped;
  model.CursorColumn = std::min(model.CursorColumn, columns);
  model.ScrollCount += static_cast<uint64_t>(dropped);
  model.JoinRow = 0;
  model.Damage.assign(static_cast<std::size_t>(rows), RowDamage{});
  model.RowBlank.assign(static_cast<std::size_t>(rows), 0);
  model.AppendedRow = -1;
}

// Row by row: the cells a run covers on one row are written in one pass; a
// wide character that lies partly among them loses its other half, as it
// would under the first or the last of them written alone. put(row, column,
// run, cells, attribute) records the run's text and fills its cells.
template <typename PutRun>
void PutNarrowRuns(ScreenModel& model, std::size_t count, PutRun put) {
  while (count > 0) {
    const int row = model.CursorRow, column = model.CursorColumn;
    const std::size_t room = static_cast<std::size_t>(model.Columns - column + 1);
    const int run = static_cast<int>(count < room ? count : room);
    const int last = column + run - 1;
    BlankSplitHalves(model, row, column, last);
    put(row, column, run, model.Cells.data() + model.CellIndex(row, column), StoreCell(0, model.Attribute, 1));
    count -= static_cast<std::size_t>(run);
    EndNarrowRun(model, row, column, last);
  }
}

void PutNarrowCharacters(ScreenModel& model, const char32_t* characters, std::size_t count) {
  PutNarrowRuns(model, count, [&](int row, int column, int run, StoredCell* cells, StoredCell attribute) {
    char bytes[4 * 64];
    char* end = bytes;
    for (int k = 0; k < run && k < 64; ++k) end = PutUtf8(end, characters[k]);
    if (run <= 64) {
      Append(model, row, column, bytes, static_cast<std::size_t>(end - bytes), run);
    } else {
      Touch(model, row);
    }
    for (int k = 0; k < run; ++k) cells[k] = (characters[k] & CharacterBits) | attribute;
    characters += run;
  });
}

void PutPrintableAscii(ScreenModel& model, const char* bytes, std::size_t count) {
  PutNarrowRuns(model, count, [&](int row, int column, int run, StoredCell* cells, StoredCell attribute) {
    Append(model, row, column, bytes, static_cast<std::size_t>(run), run);
    for (int k = 0; k < run; ++k) cells[k] = static_cast<uint8_t>(bytes[k]) | attribute;
    bytes += run;
  });
}

// Sixteen bytes at a time where the processor compares sixteen at once (SSE2,
// which every x86-64 processor has; as signed bytes, a printable one is above
// 0x1F and below 0x7F, and every byte above 0x7F is negative); then eight at a
// time while none of them is below 0x20 or above 0x7E (the tests of "Bit
// Twiddling Hacks" for a byte less than n and more than n).
std::size_t PrintableAsciiPrefix(std::string_view text) {
  std::size_t length = 0;
#if defined(__SSE2__)
  const __m128i last = _mm_set1_epi8(0x1F), first = _mm_set1_epi8(0x7F);  // before 0x20, after 0x7E
  while (length + 16 <= text.size()) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + length));
    const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(block, last), _mm_cmplt_epi8(block, first));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(printable));
    if (mask != 0xFFFF) return length + static_cast<std::size_t>(__builtin_ctz(~mask));
    length += 16;
  }
#endif
  constexpr uint64_t Ones = 0x0101010101010101, Highs = 0x8080808080808080;
  while (length + 8 <= text.size()) {
    uint64_t word = 0;
    std::memcpy(&word, text.data() + length, 8);
    const uint64_t below = (word - Ones * 0x20) & ~word & Highs;
    const uint64_t above = ((word + Ones * (127 - 0x7E)) | word) & Highs;
    if ((below | above) != 0) break;
    length += 8;
  }
  while (length < text.size() && static_cast<uint8_t>(text[length] - 0x20) < 0x5F) ++length;
  return length;
}

// A text of 16 bytes or more in blocks of 16, the last one overlapping the
// one before it, with one test at the end: a row of a listing is five blocks.
bool IsPrintableAscii(std::string_view text) {
#if defined(__SSE2__)
  if (text.size() >= 16) {
    const __m128i last = _mm_set1_epi8(0x1F), first = _mm_set1_epi8(0x7F);  // before 0x20, after 0x7E
    auto printable = [&](std::size_t at) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
      return _mm_and_si128(_mm_cmpgt_epi8(block, last), _mm_cmplt_epi8(block, first));
    };
    __m128i all = printable(text.size() - 16);
    for (std::size_t at = 0; at + 16 <= text.size(); at += 16) all = _mm_and_si128(all, printable(at));
    return _mm_movemask_epi8(all) == 0xFFFF;
  }
#endif
  return PrintableAsciiPrefix(text) == text.size();
}

namespace {

// A whole line of the programs' own text at once: printable ASCII, then CR
// LF, written from column 1 of a row that holds nothing yet and ending before
// its last column (a listing row). Its cells are stored and its text kept as
// the row's appended text, the cursor goes back to column 1 and down a row,
// as the bytes one by one would do it; false, with nothing written, for any
// other text or place.
bool PutAsciiLine(ScreenModel& model, std::string_view bytes) {
  const std::size_t count = bytes.size() - 2;
  if (bytes.size() < 3 || model.CursorColumn != 1 || bytes[count] != '\r' || bytes[count + 1] != '\n' ||
      count >= static_cast<std::size_t>(model.Columns))
    return false;
  const int row = model.CursorRow;
  const auto stored = static_cast<std::size_t>(model.StoredRow(row));
  if (model.RowBlank[stored] == 0 || !IsPrintableAscii(bytes.substr(0, count))) return false;
  StoredCell* cells = model.RowCells(row);
  const StoredCell attribute = StoreCell(0, model.Attribute, 1);
  for (std::size_t k = 0; k < count; ++k) cells[k] = static_cast<uint8_t>(bytes[k]) | attribute;
  model.RowBlank[stored] = 0;
  model.AppendedRow = static_cast<int>(stored);
  model.AppendedEnd = 1 + static_cast<int>(count);
  model.AppendedText.assign(bytes.data(), count);
  Damage(model, row, 1, static_cast<int>(count));
  model.CursorColumn = 1;
  model.JoinRow = 0;
  LineFeed(model);
  return true;
}

}  // namespace

void PutOwnBytes(ScreenModel& model, std::string_view bytes) {
  if (PutAsciiLine(model, bytes)) return;
  while (!bytes.empty()) {
    const std::size_t run = PrintableAsciiPrefix(bytes);
    if (run > 0) PutPrintableAscii(model, bytes.data(), run);
    if (run == bytes.size()) return;
    PutOwnByte(model, static_cast<uint8_t>(bytes[run]));
    bytes.remove_prefix(run + 1);
  }
}

}  // namespace console
