// The listing table's lines. A row is four writes into the console's buffer and
// two cursor moves; nothing reaches the terminal until the buffer fills or the
// run ends, so tens of thousands of rows cost a handful of system calls.
#include "velnor/listing_table.h"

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

void ShowListingRow(const zipdir::EntryRecord& entry, zipdir::ListingRecord& row) {
  zipdir::MakeListingRecord(entry, row);
  // The name is written whole, byte for byte; the move back to column 14 lets
  // the method name overwrite a name longer than 13 characters, and the move to
  // column 26 lets the fields overwrite what is left of it. The columns a move
  // skips keep what the console shows there: blanks on a fresh row.
  console::WriteOutsideText(row.Name.View(), console::EncodingByMark(row.NameIsUtf8));
  console::MoveCursor(14, console::CursorRow());
  console::WriteText(frame::MethodName(row.Method));
  console::MoveCursor(26, console::CursorRow());
  // A size wider than its 10 columns is written whole.
  console::WriteNumber(row.UncompressedSize, 10);
  console::WriteChar(' ');
  console::WriteNumber(row.CompressedSize, 10);
  console::WriteChar(' ');
  console::WriteText(frame::DosStampText(row.Stamp), 15);
  console::WriteChar(' ');
  console::WriteText(frame::HexLong(row.Crc32), 10);
  console::WriteChar(' ');
  console::WriteText(frame::AttrLetters(row.ExternalAttr, frame::LetterSet::Listing), 5);
  console::WriteLineEnd();
}

void ShowClosingRule() {
  console::WriteText("-------------------------------------------------------------------------------");
  console::WriteLineEnd();
}

}  // namespace velnor
