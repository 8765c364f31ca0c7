// The checks of one entry that its central header alone answers: its name
// (unsafe, odd, controls, UTF-8), its Unicode Path block, its Zip64 blocks and
// its directory marks.
#pragma once

#include <cstdint>

#include "checks/check_state.h"
#include "zipdir/records.h"

namespace checks {

// number is the entry's 1-based place in the directory.
void CheckCentralEntry(CheckState& state, const zipdir::CentralEntry& entry, uint64_t number);

}  // namespace checks
