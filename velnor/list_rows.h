// The lines of --list, each ending in LF: a heading and its rule, a row per
// entry with the whole name last, and the closing rule with the totals, as
// unzip -l has them. The columns before the name are fixed, wide enough for
// 64-bit sizes, so cut -c87- gives the names:
//
//               Length           Compressed Method       Date       Time  CRC-32   Attr Name
// -------------------- -------------------- ------------ ---------- ----- -------- ---- ----
//                 7892                  516 deflated     2005-12-24 21:30 7f090013 ---- docs/notes.txt
// -------------------- -------------------- ------------                                   -------
//                16201                 3456 79%                                          3 entries
//
// Columns: the uncompressed size in 1-20 and the compressed one in 22-41,
// right-aligned; the method in 43-54 (the share saved in the totals); the
// date in 56-65 and the time in 67-71; the CRC-32 in 73-80, lower-case; the
// MS-DOS attributes in 82-85, one letter a place (w archive, h hidden, r
// read-only, s system, "-" where the bit is clear); the name from 87 on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frame/listing_totals.h"
#include "zipdir/records.h"

namespace velnor {

// The columns before the name, its blank included.
inline constexpr std::size_t ListNameColumn = 87;
// The most bytes the fields before the name take: a year of more than four
// digits widens the date.
inline constexpr std::size_t ListFieldsRoom = 128;

// The date and time a row shows: the DOS stamp's fields as stored, or the
// UTC time of an extra block (--utc); none when --utc finds no such block.
struct ListStamp {
  bool Known = false;
  int64_t Year = 0;
  unsigned Month = 0, Day = 0, Hour = 0, Minute = 0;
};

ListStamp DosListStamp(uint16_t date, uint16_t time);
// The modification time of the entry's extended timestamp (0x5455) or NTFS
// (0x000A) block, the NTFS one where both give it.
ListStamp UtcListStamp(const zipdir::CentralEntry& entry);

// The fields of entry's row before its name, the blank before the name
// included, at out (ListFieldsRoom bytes); returns their end.
char* PutListFields(char* out, const zipdir::EntryRecord& entry, const ListStamp& stamp);

// The heading and its rule.
std::string_view ListHeading();
// The closing rule.
std::string_view ListClosingRule();
// The totals row: the two sums, the share saved, the count.
std::string ListTotalsRow(const frame::ListingTotals& totals);

}  // namespace velnor
