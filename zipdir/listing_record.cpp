// Condensing a central directory entry into a listing row.
#include "zipdir/listing_record.h"

namespace zipdir {

void MakeListingRecord(const EntryRecord& entry, ListingRecord& row) {
  row.Name.Assign(entry.Name.View());
  row.UncompressedSize = entry.Header.UncompressedSize;
  row.CompressedSize = entry.Header.CompressedSize;
  row.Stamp = PackDosStamp(entry.Header.Date, entry.Header.Time);
  row.Crc32 = entry.Header.Crc32;
  row.ExternalAttr = entry.Header.ExternalAttr;
  row.Method = entry.Header.Method;
}

// The words pass through untested: a stamp outside the calendar is kept as stored.
uint32_t PackDosStamp(uint32_t date, uint32_t time) {
  return static_cast<uint32_t>((date << 16) + time);
}

}  // namespace zipdir
