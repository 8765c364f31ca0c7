// The listing table's lines. A row is four writes into the console's buffer and
// two cursor moves; nothing reaches the terminal until the buffer fills or the
// run ends, so tens of thousands of rows cost a handful of system calls.
#include "velnor/listing_table.h"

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

void ShowListingRow() {
  zipdir::MakeListingRecord(CurrentEntry, CurrentRow);
  // The name is written whole, byte for byte; the move back to column 14 lets
  // the method name overwrite a name longer than 13 characters, and the move to
  // column 26 lets the fields overwrite what is left of it. The columns a move
  // skips keep what the console shows there: blanks on a fresh row.
  console::WriteOutsideText(CurrentRow.Name.View(), console::EncodingByMark(CurrentRow.NameIsUtf8));
  console::MoveCursor(14, console::CursorRow());
  console::WriteText(frame::MethodName(CurrentRow.Method));
  console::MoveCursor(26, console::CursorRow());
  // A size wider than its 10 columns is written whole.
  console::WriteNumber(CurrentRow.UncompressedSize, 10);
  console::WriteChar(' ');
  console::WriteNumber(CurrentRow.CompressedSize, 10);
  console::WriteChar(' ');
  console::WriteText(frame::DosStampText(CurrentRow.Stamp), 15);
  console::WriteChar(' ');
  console::WriteText(frame::HexLong(CurrentRow.Crc32), 10);
  console::WriteChar(' ');
  console::WriteText(frame::AttrLetters(CurrentRow.ExternalAttr, frame::LetterSet::Listing), 5);
  console::WriteLineEnd();
}

void ShowClosingRule() {
  console::WriteText("-------------------------------------------------------------------------------");
  console::WriteLineEnd();
}

}  // namespace velnor
