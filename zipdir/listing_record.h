// One listing row condensed from a central directory entry.
#pragma once

#include <cstdint>

#include "zipdir/records.h"

namespace zipdir {

void MakeListingRecord(const EntryRecord& entry, ListingRecord& row);

// date * 65536 + time: the DOS date word in the high half, the time word in the
// low half, both exactly as stored.
uint32_t PackDosStamp(uint32_t date, uint32_t time);

}  // namespace zipdir
