// The checks of one entry that its central header alone answers: its name
// (unsafe, odd, controls, UTF-8), its Unicode Path block, its Zip64 blocks and
// its directory marks.
#pragma once

#include <cstdint>

#include "zipdir/check_state.h"
#include "zipdir/header_facts.h"

namespace zipdir {

// number is the entry's 1-based place in the directory.
void CheckCentralEntry(CheckState& state, const CentralFacts& facts, uint64_t number);

}  // namespace zipdir
