// The listing table's lines. A row is three writes into the console's buffer
// (the name, the method, the fields and line end formatted into one buffer)
// and two cursor moves; nothing reaches the terminal until the buffer fills or the
// run ends, so tens of thousands of rows cost a handful of system calls.
#include "velnor/listing_table.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "frame/field_formatting.h"
#include "zipdir/listing_record.h"

namespace velnor {

void ShowListingHeader() {
  console::BrightText();
  console::WriteText(" Filename    Method      Orig. Size Comp. Size  Date     Time   CRC-32     Attr");
  console::WriteLineEnd();
  console::WriteText("------------ ----------- ---------- ----------  -------- -----  ---------  ----");
  console::WriteLineEnd();
  console::NormalText();
}

namespace {

// Blanks put in count columns, count at most 16: a fixed store of 16 blanks,
// which the buffer has room for, then the end moved on; the columns past the
// end are written over after. A fill of a varying short count costs more.
char* PutBlanks(char* out, std::ptrdiff_t count) {
  std::memset(out, ' ', 16);
  return out + count;
}

// Text of at most 16 bytes right-aligned in width columns (at most 16):
// blanks before it when it is shorter; a longer text stays whole. Returns the
// end. Byte by byte: the texts are a few bytes long.
char* PutRightAligned(char* out, const char* text, const char* textEnd, std::ptrdiff_t width) {
  const std::ptrdiff_t length = textEnd - text;
  if (length < width) out = PutBlanks(out, width - length);
  for (; text != textEnd; ++text) *out++ = *text;
  return out;
}

// A size right-aligned in its 10 columns, its digits put from the right over
// a fixed store of blanks; a size of more than 10 digits is written whole.
char* PutSize(char* out, uint64_t value) {
  if (value >= 10000000000u) return frame::PutDecimal(out, value);
  std::memset(out, ' ', 16);
  char* digit = out + 10;
  do {
    *--digit = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return out + 10;
}

// The fields from column 26 on: the sizes, stamp, CRC-32 and attribute
// letters, each right-aligned in its columns, one blank between them, and the
// line end. At most 20 + 1 + 20 + 1 + 15 + 1 + 10 + 1 + 5 + 2 bytes.
char* PutRowFields(char* out, const zipdir::ListingRecord& row) {
  out = PutSize(out, row.UncompressedSize);
  *out++ = ' ';
  out = PutSize(out, row.CompressedSize);
  // The stamp's 14 characters in 15 columns, the CRC-32's 8 in 10.
  out = PutBlanks(out, 2);
  out = frame::PutDosStamp(out, row.Stamp);
  out = PutBlanks(out, 3);
  out = frame::PutHexLong(out, row.Crc32);
  *out++ = ' ';
  char letters[4];
  out = PutRightAligned(out, letters, frame::PutAttrLetters(letters, row.ExternalAttr, frame::LetterSet::Listing), 5);
  // The line end, as WriteLineEnd writes it.
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

constexpr int MethodColumn = 14, FieldsColumn = 26;

// From column on (before the method's column): blanks up to the method, the
// method, blanks up to the fields, the fields and the line end.
char* PutRowFrom(char* out, int column, const zipdir::ListingRecord& row) {
  out = PutBlanks(out, MethodColumn - column);
  char* method = out;
  out = frame::PutMethodName(out, row.Method);
  out = PutBlanks(out, FieldsColumn - MethodColumn - (out - method));
  return PutRowFields(out, row);
}

// A text of fewer than 16 bytes put at out; returns the end. Two copies of a
// fixed size that overlap when the text is shorter than both (the first and
// the last 8 bytes, or 4): neither a string instruction, whose start-up costs
// more than such a copy, nor a loop over the bytes.
char* PutShortText(char* out, std::string_view text) {
  const std::size_t length = text.size();
  const char* from = text.data();
  if (length >= 8) {
    std::memcpy(out, from, 8);
    std::memcpy(out + length - 8, from + length - 8, 8);
  } else if (length >= 4) {
    std::memcpy(out, from, 4);
    std::memcpy(out + length - 4, from + length - 4, 4);
  } else {
    for (std::size_t k = 0; k < length; ++k) out[k] = from[k];
  }
  return out + length;
}

// A row whose name of 14 to 65 bytes reaches the method's column: the name's
// first 13 bytes, the method over the next ones, the name's bytes from the
// method's end up to column 25 (blanks where it is shorter), then the fields
// over the rest of it. The name's first 25 bytes by two copies of 16 that
// overlap, or of 8 for a name of 14 or 15 bytes.
char* PutRowOverName(char* out, std::string_view name, const zipdir::ListingRecord& row) {
  std::memset(out, ' ', 32);
  const std::size_t length = std::min<std::size_t>(name.size(), FieldsColumn - 1);
  if (length >= 16) {
    std::memcpy(out, name.data(), 16);
    std::memcpy(out + length - 16, name.data() + length - 16, 16);
  } else {
    std::memcpy(out, name.data(), 8);
    std::memcpy(out + length - 8, name.data() + length - 8, 8);
  }
  frame::PutMethodName(out + MethodColumn - 1, row.Method);
  return PutRowFields(out + FieldsColumn - 1, row);
}

void WriteBuffer(const char* start, const char* end) {
  console::WriteText(std::string_view(start, static_cast<std::size_t>(end - start)));
}

}  // namespace

void ShowListingRow(const zipdir::EntryRecord& entry, zipdir::ListingRecord& listed) {
  zipdir::MakeListingRecord(entry, listed);
  const std::string_view name = listed.Name.View();
  char text[FieldsColumn + 96];
  // On a row that holds nothing yet, the columns the moves below would skip
  // hold blanks. A name of printable ASCII that ends before the last column
  // takes a column a byte and leaves the cursor on its row: the row then
  // shows the name with the method written over it from column 14 and the
  // fields from column 26, which go out as one text.
  const int row = console::CursorRow();
  const bool fresh =
      console::CursorColumn() == 1 && console::CursorRowIsBlank() && console::WindowColumns() >= FieldsColumn;
  if (fresh && static_cast<int>(name.size()) < console::WindowColumns()) {
    const char* end = name.size() < MethodColumn
                          ? PutRowFrom(PutShortText(text, name), static_cast<int>(name.size()) + 1, listed)
                          : PutRowOverName(text, name, listed);
    // Composed so, the row is what the screen shows when the name is printable
    // ASCII, a column a byte; the console looks at every byte of it.
    if (console::WriteAsciiRow(std::string_view(text, static_cast<std::size_t>(end - text)))) return;
  }
  // The name is written whole, byte for byte; the move back to column 14 lets
  // the method name overwrite a name longer than 13 characters, and the move to
  // column 26 lets the fields overwrite what is left of it. The columns a move
  // skips keep what the console shows there: blanks on a fresh row.
  console::WriteOutsideText(name, console::EncodingByMark(listed.NameIsUtf8));
  if (fresh && console::CursorRow() == row && console::CursorColumn() <= MethodColumn)
    return WriteBuffer(text, PutRowFrom(text, console::CursorColumn(), listed));
  console::MoveCursor(MethodColumn, console::CursorRow());
  WriteBuffer(text, frame::PutMethodName(text, listed.Method));
  console::MoveCursor(FieldsColumn, console::CursorRow());
  WriteBuffer(text, PutRowFields(text, listed));
}

void ShowClosingRule() {
  console::WriteText("-------------------------------------------------------------------------------");
  console::WriteLineEnd();
}

void ShowTotalsRow(const frame::ListingTotals& totals) {
  // Each text at least one blank after the one before it, as a row's are,
  // also where a long one passes its columns.
  std::string row = frame::EntriesText(totals.Entries);
  row.resize(std::max<std::size_t>(row.size() + 1, MethodColumn - 1), ' ');
  row += frame::SavedText(totals);
  row.resize(std::max<std::size_t>(row.size() + 1, FieldsColumn - 1), ' ');
  console::WriteText(row);
  console::WriteText(frame::TotalText(totals.Uncompressed), 10);
  console::WriteText(" ");
  console::WriteText(frame::TotalText(totals.Compressed), 10);
  console::WriteLineEnd();
}

}  // namespace velnor
