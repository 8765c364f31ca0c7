// The archive summary screen: the archive's name and the eight fields of the
// end record, the Zip64 end record's values when one is in effect, and the
// data before the archive, before the central directory is read.
#include "frame/summary_screen.h"

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "frame/field_formatting.h"

namespace frame {

namespace {

// Every label is 32 characters, so every value starts in column 33.
void WriteField(std::string_view label, uint64_t value) {
  console::WriteText(label);
  console::WriteNumber(value);
  console::WriteLineEnd();
}

}  // namespace

void ShowSummary(std::string_view archiveName, const zipdir::Archive& archive, const SummaryPlace& place) {
  const zipdir::EndRecord& end = archive.EndRec;
  const zipdir::DirectoryLocation& location = archive.Location;
  console::ClearScreen();
  console::WriteLineEnd();
  console::WriteText("    ---- Zip Stat`s before reading central directory ---");
  console::WriteLineEnd();
  console::WriteText("             For file: ");
  // Only the name is bright. A name that reaches the last column wraps, and
  // the rows below move down with it.
  console::BrightText();
  console::WriteOutsideText(archiveName, console::TextEncoding::Utf8);
  console::WriteLineEnd();
  console::NormalText();
  if (place.Insecure) {
    console::WriteText("             TLS certificates not verified: --insecure");
    console::WriteLineEnd();
  }
  console::WriteLineEnd();
  console::WriteText("      End Signature           : ");
  console::WriteText(HexLong(end.Signature));
  console::WriteLineEnd();
  WriteField("      Disk Number             : ", end.DiskNumber);
  WriteField("      Disk num. with start    : ", end.StartDisk);
  WriteField("      Number of entries       : ", end.DiskEntries);
  WriteField("      Total number of entries : ", end.TotalEntries);
  WriteField("      Size of central dir.    : ", end.CentralSize);
  WriteField("      Offset of central       : ", end.CentralOffset);
  WriteField("      Size of comment         : ", end.CommentLength);
  if (archive.Directory.Zip64) {
    const zipdir::Zip64EndRecord& zip64 = location.Zip64EndRec;
    WriteField("      Zip64 end record at     : ", static_cast<uint64_t>(location.Zip64EndRecordPosition));
    WriteField("      Zip64 total entries     : ", zip64.TotalEntries);
    WriteField("      Zip64 size of central   : ", zip64.CentralSize);
    WriteField("      Zip64 offset of central : ", zip64.CentralOffset);
  }
  if (location.BytesBeforeArchive > 0) {
    WriteField("      Bytes before archive    : ", static_cast<uint64_t>(location.BytesBeforeArchive));
  }
  if (place.OuterPosition >= 0) {
    WriteField("      In the outer archive at : ", static_cast<uint64_t>(place.OuterPosition));
  }
  console::WriteLineEnd();
  console::WriteText("    ---------------------------------------------------");
  console::WriteLineEnd();
  console::WriteLineEnd();
}

}  // namespace frame
