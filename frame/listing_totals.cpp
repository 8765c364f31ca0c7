#include "frame/listing_totals.h"

namespace frame {

void AddToTotals(ListingTotals& totals, const zipdir::EntryRecord& entry) {
  ++totals.Entries;
  totals.Compressed += entry.CompressedSize;
  totals.Uncompressed += entry.UncompressedSize;
}

std::string TotalText(TotalSize value) {
  char digits[40];
  char* at = digits + sizeof digits;
  do {
    *--at = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  return std::string(at, static_cast<std::size_t>(digits + sizeof digits - at));
}

std::string SavedText(const ListingTotals& totals) {
  const TotalSize whole = totals.Uncompressed, part = totals.Compressed;
  if (whole == 0) return "0%";
  // 100 (whole - part) / whole, rounded half away from zero: (200 d + whole)
  // / (2 whole) for the difference's size d. A sum stays below 2^122 (no
  // directory holds 2^58 headers of 46 bytes, nor a size 2^64), and 200 d
  // fits in 128 bits while d is below 2^120: larger sums are halved until
  // they are, which moves no percent shown.
  TotalSize larger = whole > part ? whole : part;
  TotalSize a = whole, b = part;
  while (larger >= (TotalSize{1} << 119)) {
    a >>= 1;
    b >>= 1;
    larger >>= 1;
  }
  if (a == 0) return "0%";
  const bool saved = a >= b;
  const TotalSize difference = saved ? a - b : b - a;
  const TotalSize percent = (200 * difference + a) / (2 * a);
  return (saved || percent == 0 ? "" : "-") + TotalText(percent) + "%";
}

std::string EntriesText(uint64_t entries) {
  return std::to_string(entries) + (entries == 1 ? " entry" : " entries");
}

}  // namespace frame
