// The listing table's lines. A row is three writes into the console's buffer
// (the name, the method, the fields and line end formatted into one buffer)
// and two cursor moves; nothing reaches the terminal until the buffer fills or the
// run ends, so tens of thousands of rows cost a handful of system calls.
#include "velnor/listing_table.h"

#include <algorithm>
#include <string_view>

#include "console/console.h"
#include "frame/field_formatting.h"
#include "velnor/listing_viewer.h"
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

// Blanks before the text from start to end, so that it takes width columns;
// a longer text stays whole. Returns the new end.
char* RightAligned(char* start, char* end, std::size_t width) {
  const auto length = static_cast<std::size_t>(end - start);
  if (length >= width) return end;
  const std::size_t pad = width - length;
  std::copy_backward(start, end, end + pad);
  std::fill_n(start, pad, ' ');
  return end + pad;
}

// The fields from column 26 on: the sizes, stamp, CRC-32 and attribute
// letters, each right-aligned in its columns, one blank between them, and the
// line end. At most 20 + 1 + 20 + 1 + 15 + 1 + 10 + 1 + 5 + 2 bytes.
char* PutRowFields(char* out, const zipdir::ListingRecord& row) {
  // A size wider than its 10 columns is written whole.
  out = RightAligned(out, frame::PutDecimal(out, row.UncompressedSize), 10);
  *out++ = ' ';
  out = RightAligned(out, frame::PutDecimal(out, row.CompressedSize), 10);
  *out++ = ' ';
  out = RightAligned(out, frame::PutDosStamp(out, row.Stamp), 15);
  *out++ = ' ';
  out = RightAligned(out, frame::PutHexLong(out, row.Crc32), 10);
  *out++ = ' ';
  out = RightAligned(out, frame::PutAttrLetters(out, row.ExternalAttr, frame::LetterSet::Listing), 5);
  // The line end, as WriteLineEnd writes it.
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

}  // namespace

void ShowListingRow() {
  zipdir::MakeListingRecord(CurrentEntry, CurrentRow);
  // The name is written whole, byte for byte; the move back to column 14 lets
  // the method name overwrite a name longer than 13 characters, and the move to
  // column 26 lets the fields overwrite what is left of it. The columns a move
  // skips keep what the console shows there: blanks on a fresh row.
  console::WriteOutsideText(CurrentRow.Name.View(), console::EncodingByMark(CurrentRow.NameIsUtf8));
  console::MoveCursor(14, console::CursorRow());
  char method[frame::LongestMethodName];
  const char* methodEnd = frame::PutMethodName(method, CurrentRow.Method);
  console::WriteText(std::string_view(method, static_cast<std::size_t>(methodEnd - method)));
  console::MoveCursor(26, console::CursorRow());
  char fields[96];
  const char* fieldsEnd = PutRowFields(fields, CurrentRow);
  console::WriteText(std::string_view(fields, static_cast<std::size_t>(fieldsEnd - fields)));
}

void ShowClosingRule() {
  console::WriteText("-------------------------------------------------------------------------------");
  console::WriteLineEnd();
}

}  // namespace velnor
