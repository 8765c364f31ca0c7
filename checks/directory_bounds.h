// The directory against what the end records say of it: how many central
// headers its bytes hold against the count, and whether its stated offset
// and size hold those headers exactly, from the first to where the end
// records begin.
#pragma once

#include "checks/check_state.h"

namespace checks {

// Right after the walk of the directory: count-mismatch, and sets
// state.Bounds.HeadersEnd.
void CheckEntryCount(CheckState& state);

// After CheckEntryCount: directory-bounds, and sets state.Bounds.CoveredEnd,
// where the directory's bytes end for the scan of the bytes nothing covers.
void CheckDirectoryBounds(CheckState& state);

}  // namespace checks
