// The backward scan for the end-of-central-directory signature; a program
// may keep a watch over it (ScanWatcher, zipdir/archive.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "zipdir/archive.h"

namespace zipdir {

// Opens archive's source anew and scans backwards from 4 bytes before its end
// down to position 0 for the end signature; returns the highest position
// holding it, NoEndRecord (also for a source shorter than 4 bytes), or
// ScanStopped when the watcher said to stop. Sets archive.Size. The source
// says how large each block is (ByteSource::NextScanBlock): a local file's are
// of ScanBlockSize. A source that holds fewer bytes than its size says (a
// sysfs attribute states 4,096) is scanned over the bytes it holds. The holes
// of a sparse file hold only zero bytes, where no signature can lie, so they
// are passed over unread.
int64_t FindEndRecord(Archive& archive, ScanWatcher watcher = {});

}  // namespace zipdir
