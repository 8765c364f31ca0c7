// The watch a program keeps over the checks of a large archive, and the stop
// it may give them.
#pragma once

namespace checks {

// Watches the checks of a large archive: GoesOn is called with Context once
// per read of the checks' windows and once per 4,096 entries of each pass.
// When it returns false the checks stop there, and CheckArchive returns the
// findings made so far. Without a watcher (GoesOn null) the checks run to
// their end.
struct CheckWatcher {
  bool (*GoesOn)(void* context) = nullptr;
  void* Context = nullptr;
};

// Thrown where the checks' watcher says to stop; CheckArchive catches it.
struct ChecksStopped {};

// Asks the watcher, if there is one, whether the checks go on; throws
// ChecksStopped when not.
void WatchChecks(const CheckWatcher& watcher);

// The operation the I/O stop names for a failed read of the checks.
inline constexpr const char* CheckOperation = "CheckArchive";

}  // namespace checks
