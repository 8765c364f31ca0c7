// The bytes that no entry's span and no record covers: the data before the
// archive, gaps between entries, the archive comment, the bytes after it. A
// local header signature there is an entry that a streaming reader sees and
// the directory does not list; another end record there that points at a
// central header is another archive to readers that take the first one.
#pragma once

#include <cstdint>

#include "checks/check_state.h"

namespace checks {

// Right after CheckLocalHeaders, whose order of state.Entries and spans it uses.
void ScanUncoveredBytes(CheckState& state);

}  // namespace checks
