// The central directory walk: one central header with its name, the summary of
// its first extra block and its comment per call.
#include "zipdir/central_directory.h"

#include "zipdir/archive_file.h"
#include "zipdir/archive_opening.h"
#include "zipdir/io_stop.h"

namespace zipdir {

namespace {

// Moves the file position forward by count bytes; past the end is allowed,
// and the next header read there then comes up short.
void SkipForward(int64_t count) { SeekFile(ArchiveFile, FilePosition(ArchiveFile) + count); }

uint16_t ReadWord() {
  uint8_t bytes[2];
  ReadComplete(ArchiveFile, bytes, sizeof bytes);
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

ZipStatus ReadNextEntry(EntryRecord& entry) {
  SeekFile(ArchiveFile, NextEntryPos);
  uint8_t bytes[CentralHeaderSize];
  const CountedRead result = ReadCounted(ArchiveFile, bytes, CentralHeaderSize);
  if (result.Error != 0) RaiseIoStop(result.Error, "ReadNextEntry");
  // Near or past the end of the file: the record and the cursor stay as they were.
  if (result.Count < CentralHeaderSize) return StatusShortRecord;
  entry.Header = DecodeCentralHeader(bytes);
  if (entry.Header.Signature != CentralSignature) return StatusBadSignature;

  const uint16_t nameLength = entry.Header.NameLength;
  if (nameLength > 0) {
    const uint16_t kept = MinWord(nameLength, EntryTextLimit);
    ReadComplete(ArchiveFile, entry.Name.Bytes.data(), kept);
    entry.Name.Length = static_cast<uint8_t>(kept);
    if (kept < nameLength) SkipForward(nameLength - kept);
  } else {
    entry.Name.Length = 0;
  }

  // The comment follows the whole extra field, whatever its first block
  // declares and however many blocks follow it.
  const uint16_t extraLength = entry.Header.ExtraLength;
  if (extraLength > 0) {
    const int64_t extraStart = FilePosition(ArchiveFile);
    ReadExtraSummary(entry.Extra);
    SeekFile(ArchiveFile, extraStart + extraLength);
  }

  const uint16_t commentLength = entry.Header.CommentLength;
  if (commentLength > 0) {
    const uint16_t kept = MinWord(commentLength, EntryTextLimit);
    ReadComplete(ArchiveFile, entry.Comment.data(), kept);
    if (kept < commentLength) SkipForward(commentLength - kept);
  }

  NextEntryPos = FilePosition(ArchiveFile);
  return StatusOk;
}

// The 4 block header bytes are read even when the extra field is shorter; the
// caller then seeks back to the field's end.
void ReadExtraSummary(ExtraSummary& summary) {
  summary.HeaderId = ReadWord();
  summary.IdName.Assign(ExtraIdName(summary.HeaderId));
  summary.DataSize = ReadWord();
  if (summary.DataSize > 0) {
    summary.DataPos = FilePosition(ArchiveFile);
    SeekFile(ArchiveFile, summary.DataPos + summary.DataSize);
  }
}

std::string_view ExtraIdName(uint16_t headerId) {
  switch (headerId) {
    case 0x0007:
      return "AV info";
    case 0x0009:
      return "OS/2";
    case 0x000C:
      return "VAX/VMS";
    default:
      return "Proprietary";
  }
}

uint16_t MinWord(uint16_t first, uint16_t second) { return first < second ? first : second; }

}  // namespace zipdir
