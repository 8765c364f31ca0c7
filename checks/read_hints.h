// The hints the checks give their byte source of the reads they will make
// soon (ByteSource::Prefetch): a source whose every read costs a round trip
// fetches them together. The walk of the directory knows, from each window
// of central headers, where their local headers stand; the pass in offset
// order knows every header it will read. A local file ignores the hints.
#pragma once

#include <cstdint>

#include "checks/check_state.h"

namespace checks {

// Where the walk reads a central header at position: when the directory's
// window has moved since the last hint, the local headers of the central
// headers it holds from position on.
void HintLocalHeadersOfWindow(CheckState& state, int64_t position);

// The local headers of the entries first to first + count, in offset order,
// that wait for the pass in offset order.
void HintWaitingLocalHeaders(CheckState& state, std::size_t first, std::size_t count);

}  // namespace checks
