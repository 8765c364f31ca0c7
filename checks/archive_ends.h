// The archive's ends: the bytes after the end-of-central-directory record
// and its comment, the directory's two offsets (the stated one, and the end
// record's position less the directory's size), and the disks the end
// records name.
#pragma once

#include "checks/check_state.h"

namespace checks {

// bytes-after (of severity info for a tape block's zero padding) and
// directory-offset-ambiguous.
void CheckArchiveEnds(CheckState& state);

// After CheckZip64Records: which disk this file is, and whether the end
// records make it one piece of several (state.Split, state.ThisDisk).
void FindDisks(CheckState& state);

// After the walk of the directory: disk-mismatch for a piece of a split
// archive, naming the entries whose local headers lie in other pieces.
void ReportSplitArchive(CheckState& state);

}  // namespace checks
