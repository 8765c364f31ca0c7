// The detail screen of one central directory entry: its header fields under
// fixed labels, some decoded (host system, version, flags, method, space saved,
// first extra block, comment, attributes).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "frame/listing_totals.h"
#include "zipdir/records.h"

namespace marlune {

// What the head of an entry's screen names: the archive, the entry's number
// in the walk and the directory's count; without a count (the walk of local
// headers, which has no directory) the number alone.
struct EntryHeading {
  std::string_view ArchiveName;
  uint64_t Number;
  uint64_t Count;
  bool Counted = true;
};

// Clears the screen and writes the entry's screen. The console holds the whole
// screen until the pause's key read, so it reaches the terminal in one write.
void ShowEntryDetails(const EntryHeading& heading, const zipdir::EntryRecord& entry);

// The name of a host-system code; "un-defined operating system" above 9.
std::string_view HostSystemName(uint16_t code);

// Writes the words for the low 8 flag bits of the entry as its Method reads
// them, and ends the line.
void FlagDescription(const zipdir::EntryRecord& entry);

// The first extra block's line: a bright asterisk, then the rest dim. The
// intensity stays dim for the rest of the screen.
void ShowExtraLine(zipdir::ExtraSummary summary);

// Writes the kept comment bytes as stored (at most the 255 the record holds,
// whatever count says) in the encoding its mark gives, and ends the line.
void ShowEntryComment(std::array<uint8_t, zipdir::EntryTextLimit> bytes, uint16_t count,
                      console::TextEncoding encoding);

// After the last entry (--totals): the count of the entries shown, their two
// sums and the share saved:
//  Totals: 3 entries, 16201 bytes, 3456 compressed, 79% saved
void ShowTotalsLine(const frame::ListingTotals& totals);

// The share of the uncompressed size that compression saved, in percent;
// negative when the compressed data is larger, 0 for an empty entry.
double PercentSaved(uint64_t compressedSize, uint64_t uncompressedSize);

}  // namespace marlune
