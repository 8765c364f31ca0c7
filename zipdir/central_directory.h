// The central directory walk: one entry per call, from NextEntryPos.
#pragma once

#include <cstdint>
#include <string_view>

#include "zipdir/records.h"
#include "zipdir/zip_status.h"

namespace zipdir {

// Reads the central header at NextEntryPos, its name, the summary of its first
// extra block and its comment into entry, and advances NextEntryPos past the
// whole entry. 0 read, 1 wrong signature, 2 fewer than 46 bytes at the cursor;
// every other failure is the I/O stop.
ZipStatus ReadNextEntry(EntryRecord& entry);

// Reads the first extra block's header at the current position of ArchiveFile.
void ReadExtraSummary(ExtraSummary& summary);

// "AV info", "OS/2", "VAX/VMS" or "Proprietary".
std::string_view ExtraIdName(uint16_t headerId);

uint16_t MinWord(uint16_t first, uint16_t second);

}  // namespace zipdir
