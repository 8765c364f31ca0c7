// The central directory walk: one entry per call, from NextEntryPos.
#pragma once

#include <cstdint>
#include <string_view>

#include "zipdir/records.h"
#include "zipdir/zip_status.h"

namespace zipdir {

// Reads the central header at NextEntryPos, its name, the summary of its first
// extra block and its comment into entry, takes the 64-bit values of a Zip64
// extra block and the UTF-8 texts of Info-ZIP Unicode blocks, marks the name
// and the comment UTF-8 or code page 437, and advances NextEntryPos past the
// whole entry. 0 read, 1 wrong signature, 2 fewer than 46 bytes at the cursor;
// every other failure is the I/O stop.
ZipStatus ReadNextEntry(EntryRecord& entry);

// The current entry's name, extra field and comment whole, as the walk read
// them (as far as the file holds them), for what shows more of an entry than
// the 255 bytes EntryRecord keeps. Valid until the next ReadNextEntry.
struct EntryBytes {
  std::string_view StoredName;
  std::string_view Extra;
  std::string_view StoredComment;
  // The texts EntryRecord's marks stand for, whole: the stored ones, or the
  // UTF-8 texts of the Unicode Path and Unicode Comment blocks that matched.
  std::string_view Name;
  std::string_view Comment;
  bool NameFromUnicodePath = false;
};
const EntryBytes& CurrentEntryBytes();

// Reads the first extra block's header at the current position of ArchiveFile.
void ReadExtraSummary(ExtraSummary& summary);

// The block's name ("Zip64", "AV info", "OS/2", "NTFS", ...), or "Proprietary".
std::string_view ExtraIdName(uint16_t headerId);

}  // namespace zipdir
