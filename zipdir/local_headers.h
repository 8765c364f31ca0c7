// The checks that read local headers: each entry's local header against its
// central header, the data descriptor, the entries' spans (local header, name,
// extra field, data and descriptor) against each other and against the
// directory, and the bytes that no span and no record covers. Local headers
// are read in offset order through one window, so that a dense archive is
// read once from front to back.
#pragma once

#include <cstdint>

#include "zipdir/check_state.h"

namespace zipdir {

// Reorders state.Entries by local header offset and sets their SpanEnd.
void CheckLocalHeaders(CheckState& state, int64_t bytesBefore);

}  // namespace zipdir
