// Two entries of one name, as shown, or of names that one case-insensitive,
// normalising file system stores as one file. The entries' 64-bit name hashes
// are sorted; names of equal hashes are read again and compared before a
// finding is made.
#pragma once

#include "checks/check_state.h"

namespace checks {

// Reorders state.Entries.
void CheckDuplicateNames(CheckState& state);

}  // namespace checks
