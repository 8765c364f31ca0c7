// The totals of a listing (--totals): how many entries it listed, their
// compressed and uncompressed sizes, and the share that compression saved.
// The sums are 128 bits wide: each size is a 64-bit value an archive states,
// and a million of them can pass 2^64, which a sum of 64 bits would wrap.
#pragma once

#include <cstdint>
#include <string>

#include "zipdir/records.h"

namespace frame {

using TotalSize = unsigned __int128;

struct ListingTotals {
  uint64_t Entries = 0;
  TotalSize Compressed = 0;
  TotalSize Uncompressed = 0;
};

void AddToTotals(ListingTotals& totals, const zipdir::EntryRecord& entry);

// The decimal digits of value.
std::string TotalText(TotalSize value);
// The share of the uncompressed size that compression saved, in whole
// percent, halves rounded away from zero, from one exact division: "79%";
// negative where the compressed data is larger ("-5%"); "0%" when nothing
// was listed or the sizes are 0.
std::string SavedText(const ListingTotals& totals);
// "1 entry", "3 entries".
std::string EntriesText(uint64_t entries);

}  // namespace frame
