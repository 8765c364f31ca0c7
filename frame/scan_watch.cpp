/*
 * Reports progress of the end record scan across repeated calls that share one state, and returns
 * false once a break is pending.
 */
#include "frame/scan_watch.h"

#include <chrono>
#include <cstdio>

#include "console/console.h"

namespace frame {

namespace {

using Clock = std::chrono::steady_clock;

// A scan shorter than this shows no progress.
constexpr auto QuietScan = std::chrono::milliseconds(500);

struct ScanWatchState {
  Clock::time_point Start;
  // -1 equals no real percentage, so even 0% is drawn the first time.
  int ShownPercent = -1;
};

ScanWatchState Watch;

}  // namespace

bool WatchEndRecordScan(int64_t examined, int64_t size) {
  if (console::BreakIsPending()) return false;
  if (!console::ProgressLineShows()) return true;
  // Zero bytes examined marks a new scan, restarting the quiet time.
  if (examined == 0) {
    Watch.Start = Clock::now();
    Watch.ShownPercent = -1;
    return true;
  }
  if (Clock::now() - Watch.Start < QuietScan) return true;
  const int percent = static_cast<int>(static_cast<double>(examined) * 100.0 / static_cast<double>(size));
  // The cast drops fractions: 1000 and 1999 of 100000 both give 1, so the second draws nothing.
  if (percent == Watch.ShownPercent) return true;
  Watch.ShownPercent = percent;
  char text[64];
  std::snprintf(text, sizeof text, "Looking for the end record: %3d%% of the file examined", percent);
  console::ShowProgressLine(text);
  return true;
}

}  // namespace frame
