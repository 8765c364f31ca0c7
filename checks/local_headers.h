// The checks that read local headers: each entry's local header against its
// central header, the data descriptor, the entries' spans (local header, name,
// extra field, data and descriptor) against each other and against the
// directory. Local headers are read in rising offsets through one window,
// so that a dense archive is read once from front to back.
#pragma once

#include <cstdint>

#include "checks/check_state.h"
#include "zipdir/records.h"

namespace checks {

// One entry's local header while the walk of the directory has its central
// header: read and compared at once when its offset is not below the last one
// read, as writers place them, so that the local headers are read front to
// back beside the directory and no central header is read twice. An entry
// whose offset lies lower waits for CheckLocalHeaders.
void CheckLocalHeaderInWalk(CheckState& state, const zipdir::CentralEntry& central, EntryCheckRecord& record);

// After the walk: reorders state.Entries by local header offset, reads the
// waiting entries' local headers in that order (their central headers read
// again), then checks the spans against each other.
void CheckLocalHeaders(CheckState& state);

}  // namespace checks
