/*
 * Runs an archive's checks on a worker thread and hands over their findings or exception once that
 * thread is joined.
 */
#include "frame/checks_beside.h"

#include <system_error>
#include <utility>

#include "checks/archive_checks.h"

namespace frame {

namespace {

bool ChecksGoOn(void* context) {
  // Relaxed order is enough: the flag guards no other data, and the join makes the results
  // visible.
  return !static_cast<const std::atomic<bool>*>(context)->load(std::memory_order_relaxed);
}

}  // namespace

ChecksBeside::~ChecksBeside() {
  Abandoned.store(true, std::memory_order_relaxed);
  Join();
}

void ChecksBeside::Start(const zipdir::Archive& archive, checks::CheckRules rules) {
  Checked = &archive;
  Rules = rules;
  Abandoned.store(false, std::memory_order_relaxed);
  try {
    Worker = std::thread([this] {
      try {
        Result = checks::CheckArchive(*Checked, checks::CheckWatcher{ChecksGoOn, &Abandoned}, Rules);
      } catch (...) {
        // An exception leaving the thread's function would terminate the process, so it is kept
        // for Take to rethrow.
        Failure = std::current_exception();
      }
    });
    // Stays false when the thread could not be made, so Join skips a thread that cannot be joined.
    Running = true;
  } catch (const std::system_error&) {
  }
}

void ChecksBeside::Join() {
  if (!Running) return;
  Worker.join();
  Running = false;
}

std::vector<checks::Finding> ChecksBeside::Take() {
  if (!Running) return Checked != nullptr ? checks::CheckArchive(*Checked, {}, Rules) : std::vector<checks::Finding>{};
  Join();
  if (Failure) std::rethrow_exception(std::exchange(Failure, nullptr));
  return std::move(Result);
}

}  // namespace frame
