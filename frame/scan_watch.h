// The console's watch over the reader's end-record scan, which on a large file
// without an end record reads every block of it: the break stops the scan, and
// a scan that runs longer than half a second shows how much of the file it has
// examined.
#pragma once

#include <chrono>
#include <cstdint>

#include "zipdir/archive.h"
#include "zipdir/http_ranges.h"

namespace frame {

// What the watch of one scan keeps: when it began, the percentage shown.
struct ScanWatch {
  std::chrono::steady_clock::time_point Start;
  int ShownPercent = -1;
  int64_t ShownWaitSeconds = -1;  // of the request that waits
};

// The reader's scan watcher over watch. Per block it costs a test of the
// break flag; on a terminal also a read of the monotonic clock, which costs
// no system call. The progress line, "Looking for the end record: NN% of the
// file examined" on the row below the prompt, is written when the percentage
// changes, so at most a hundred times a scan. A break stops the scan; the
// next console operation takes it.
zipdir::ScanWatcher WatchOnConsole(ScanWatch& watch);

// The cancel hook of a server's requests over watch: the break ends the
// request at once (and the next console operation takes it); a request that
// has waited half a second shows "Waiting for the server: N s, N KiB
// received" on the progress line, once a second.
zipdir::HttpOptions WatchRequestsOnConsole(zipdir::HttpOptions options, ScanWatch& watch);

}  // namespace frame
