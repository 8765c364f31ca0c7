// The listing table's lines. A row is four writes into the console's buffer and
// two cursor moves; nothing reaches the terminal until the buffer fills or the
// run ends, so tens of thousands of rows cost a handful of system calls.
#include "velnor/listing_table.h"

#include "front/console.h"
#include "front/field_formatting.h"
#include "velnor/listing_viewer.h"
#include "zipdir/listing_record.h"

namespace velnor {

void ShowListingHeader() {
  front::BrightText();
  front::WriteText(" Filename    Method      Orig. Size Comp. Size  Date     Time   CRC-32     Attr");
  front::WriteLineEnd();
  front::WriteText("------------ ----------- ---------- ----------  -------- -----  ---------  ----");
  front::WriteLineEnd();
  front::NormalText();
}

void ShowListingRow() {
  zipdir::MakeListingRecord(CurrentEntry, CurrentRow);
  // The name is written whole, byte for byte; the move back to column 14 lets
  // the method name overwrite a name longer than 13 characters, and the move to
  // column 26 lets the fields overwrite what is left of it. The columns a move
  // skips keep what the console shows there: blanks on a fresh row.
  front::WriteOutsideText(CurrentRow.Name.View(), front::EncodingByMark(CurrentRow.NameIsUtf8));
  front::MoveCursor(14, front::CursorRow());
  front::WriteText(front::MethodName(CurrentRow.Method));
  front::MoveCursor(26, front::CursorRow());
  // A size wider than its 10 columns is written whole.
  front::WriteNumber(CurrentRow.UncompressedSize, 10);
  front::WriteChar(' ');
  front::WriteNumber(CurrentRow.CompressedSize, 10);
  front::WriteChar(' ');
  front::WriteText(front::DosStampText(CurrentRow.Stamp), 15);
  front::WriteChar(' ');
  front::WriteText(front::HexLong(CurrentRow.Crc32), 10);
  front::WriteChar(' ');
  front::WriteText(front::AttrLetters(CurrentRow.ExternalAttr, front::LetterSet::Listing), 5);
  front::WriteLineEnd();
}

void ShowClosingRule() {
  front::WriteText("-------------------------------------------------------------------------------");
  front::WriteLineEnd();
}

}  // namespace velnor
