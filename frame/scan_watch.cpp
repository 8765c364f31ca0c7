/*
 * Two callbacks poll the break flag and draw progress, each reaching its ScanWatch through the
 * untyped context pointer. Their results have opposite senses: the scan callback returns false to
 * stop, the request callback returns true to cancel. The ScanWatch is held by address, so it must
 * outlive the use of both.
 */
#include "frame/scan_watch.h"

#include <cstdio>

#include "console/console.h"

namespace frame {

namespace {

using Clock = std::chrono::steady_clock;

// A scan shorter than this shows no progress.
constexpr auto QuietScan = std::chrono::milliseconds(500);

bool WatchEndRecordScan(void* context, int64_t examined, int64_t size) {
  ScanWatch& watch = *static_cast<ScanWatch*>(context);
  if (console::BreakIsPending()) return false;
  if (!console::ProgressLineShows()) return true;
  // Nothing examined yet marks a new scan, so one ScanWatch can serve several in turn.
  if (examined == 0) {
    watch.Start = Clock::now();
    watch.ShownPercent = -1;
    return true;
  }
  if (Clock::now() - watch.Start < QuietScan) return true;
  // The cast truncates: 2 of 3 bytes gives 66.
  const int percent = static_cast<int>(static_cast<double>(examined) * 100.0 / static_cast<double>(size));
  if (percent == watch.ShownPercent) return true;
  watch.ShownPercent = percent;
  char text[64];
  std::snprintf(text, sizeof text, "Looking for the end record: %3d%% of the file examined", percent);
  console::ShowProgressLine(text);
  return true;
}

bool WatchRequest(void* context, const zipdir::TransferState& state) {
  ScanWatch& watch = *static_cast<ScanWatch*>(context);
  if (console::BreakIsPending()) return true;
  // The reset lets each long wait draw its first line: at 700 ms seconds is 0, which differs from
  // -1.
  if (state.WaitedMilliseconds < QuietScan.count()) {
    watch.ShownWaitSeconds = -1;
    return false;
  }
  if (!console::ProgressLineShows()) return false;
  const int64_t seconds = state.WaitedMilliseconds / 1000;
  if (seconds == watch.ShownWaitSeconds) return false;
  watch.ShownWaitSeconds = seconds;
  char text[80];
  std::snprintf(text, sizeof text, "Waiting for the server: %lld s, %llu KiB received",
                static_cast<long long>(seconds), static_cast<unsigned long long>(state.BytesReceived / 1024));
  console::ShowProgressLine(text);
  return false;
}

}  // namespace

zipdir::HttpOptions WatchRequestsOnConsole(zipdir::HttpOptions options, ScanWatch& watch) {
  options.Cancel = WatchRequest;
  options.CancelContext = &watch;
  return options;
}

zipdir::ScanWatcher WatchOnConsole(ScanWatch& watch) { return zipdir::ScanWatcher{WatchEndRecordScan, &watch}; }

}  // namespace frame
