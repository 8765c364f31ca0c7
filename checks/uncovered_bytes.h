// The bytes that no entry's span and no record covers: the data before the
// archive, gaps between entries, between the last entry and the directory,
// inside the directory's stated size and before the end records, the
// archive comment, the bytes after it. A local header signature there is an
// entry that a streaming reader sees and the directory does not list;
// another end record there that points at a central header is another
// archive to readers that take the first one; a signed data descriptor
// after an entry whose flag bit 3 is clear leads a streaming reader astray;
// any other such bytes between the first local header and the comment are
// a gap. The scan costs one read per block of such bytes, whatever they hold.
#pragma once

#include <cstdint>

#include "checks/check_state.h"

namespace checks {

// Right after CheckLocalHeaders, whose order of state.Entries and spans it uses.
void ScanUncoveredBytes(CheckState& state);

}  // namespace checks
