/*
 * Runs CheckArchive on a worker thread that Take or the destructor joins, with the library's
 * global watcher replaced meanwhile by one that reads Abandoned.
 */
#include "frame/checks_beside.h"

#include <atomic>
#include <system_error>
#include <utility>

namespace frame {

namespace {

std::atomic<bool> Abandoned{false};

bool ChecksGoOn() { return !Abandoned.load(std::memory_order_relaxed); }

}  // namespace

ChecksBeside::~ChecksBeside() {
  Abandoned.store(true, std::memory_order_relaxed);
  Join();
}

void ChecksBeside::Start() {
  Abandoned.store(false, std::memory_order_relaxed);
  Watcher = zipdir::ArchiveCheckWatcher;
  zipdir::ArchiveCheckWatcher = ChecksGoOn;
  try {
    Worker = std::thread([this] {
      // An exception that left the thread's function would end the process, so it is kept for Take
      // to rethrow.
      try {
        Result = zipdir::CheckArchive();
      } catch (...) {
        Failure = std::current_exception();
      }
    });
    Running = true;
  } catch (const std::system_error&) {
    zipdir::ArchiveCheckWatcher = Watcher;
  }
}

void ChecksBeside::Join() {
  if (!Running) return;
  Worker.join();
  Running = false;
  zipdir::ArchiveCheckWatcher = Watcher;
}

std::vector<zipdir::Finding> ChecksBeside::Take() {
  if (!Running) return zipdir::CheckArchive();
  Join();
  // Read only after the join, which makes the worker's writes to Failure and Result visible here.
  if (Failure) std::rethrow_exception(std::exchange(Failure, nullptr));
  return std::move(Result);
}

}  // namespace frame
