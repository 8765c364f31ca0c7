// The backward scan for the end-of-central-directory signature, and the watch
// a program may keep over it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zipdir {

// FindEndRecord's answer when no position holds the end signature.
inline constexpr int64_t NoEndRecord = -1;
// FindEndRecord's answer when its watcher stopped the scan.
inline constexpr int64_t ScanStopped = -2;

// Watches the end-record scan of a large file: called when the scan begins
// (examined 0), after each block it has searched and after each hole it has
// passed over, with how many bytes of the file, counted from its end, the scan
// has examined so far, and the file's size. It returns whether the scan goes
// on. It may raise the I/O stop, as the file service does. The scan calls it
// once per block of ScanBlockSize bytes or hole, never per position; without
// a watcher (the default) the scan runs to its end.
using ScanWatcher = bool (*)(int64_t examined, int64_t size);
extern ScanWatcher EndRecordScanWatcher;
inline constexpr std::size_t ScanBlockSize = 256 * 1024;

// Opens ArchiveFile anew and scans backwards from 4 bytes before its end down
// to position 0 for the end signature; returns the highest position holding
// it, NoEndRecord (also for a file shorter than 4 bytes), or ScanStopped when
// EndRecordScanWatcher said to stop. A file that holds fewer bytes than its
// size says (a sysfs attribute states 4,096) is scanned over the bytes it
// holds. The holes of a sparse file hold only zero bytes, where no signature
// can lie, so they are passed over unread.
int64_t FindEndRecord();

}  // namespace zipdir
