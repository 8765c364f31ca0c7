// Condensing a central directory entry into a listing row.
#include "zipdir/listing_record.h"

#include "zipdir/utf8_text.h"

namespace zipdir {

void MakeListingRecord(const EntryRecord& entry, ListingRecord& row) {
  // A UTF-8 name is cut on a character boundary.
  const std::string_view name = entry.Name.View();
  row.Name.Assign(entry.NameIsUtf8 ? name.substr(0, Utf8PrefixLength(name, row.Name.Bytes.size())) : name);
  row.UncompressedSize = entry.UncompressedSize;
  row.CompressedSize = entry.CompressedSize;
  row.Stamp = PackDosStamp(entry.Header.Date, entry.Header.Time);
  row.Crc32 = entry.Header.Crc32;
  row.ExternalAttr = entry.Header.ExternalAttr;
  row.Method = entry.Header.Method;
  row.NameIsUtf8 = entry.NameIsUtf8;
}

// The words pass through untested: a stamp outside the calendar is kept as stored.
uint32_t PackDosStamp(uint32_t date, uint32_t time) {
  return static_cast<uint32_t>((date << 16) + time);
}

}  // namespace zipdir
