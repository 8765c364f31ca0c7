/*
 * Turns a watcher's refusal into ChecksStopped, thrown out through the running check.
 */
#include "checks/check_watch.h"

namespace checks {

void WatchChecks(const CheckWatcher& watcher) {
  if (watcher.GoesOn != nullptr && !watcher.GoesOn(watcher.Context)) throw ChecksStopped{};
}

}  // namespace checks
