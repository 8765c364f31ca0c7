// A central or local header read whole for the checks, through one of their
// windows, and decoded by the reader's record decoder. The views of the
// entries point into the window and stay valid until the next request on it.
#pragma once

#include <cstdint>

#include "checks/byte_window.h"
#include "zipdir/records.h"

namespace checks {

// The central header at position with its name and extra field (its comment
// is not read: StoredComment stays empty); false, and entry of no use, when
// the signature is wrong or the bytes end first. Every field of entry is set,
// so that a walk may read each header into one CentralEntry.
bool ReadCentralEntry(ByteWindow& window, int64_t position, int64_t bytesBefore, zipdir::CentralEntry& entry);

// What a read at a local header's offset found.
struct LocalRead {
  bool Present = false;         // the signature and the whole header, name and extra field
  bool SignatureFound = false;  // the signature, whether the rest is there or not
  zipdir::LocalEntry Entry;     // when Present
  uint64_t DataStart = 0;       // right after the extra field, when Present
};

// Into read, each of whose fields it sets.
void ReadLocalEntry(ByteWindow& window, uint64_t offset, LocalRead& read);

}  // namespace checks
