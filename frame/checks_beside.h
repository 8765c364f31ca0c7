// --check beside --json: the checks of an opened archive run on a thread of
// their own while the entries are written. The checks take the archive as a
// const value and read it through windows of their own, by the source's
// counted reads, which may come from two threads at once; the walk's cursor
// and read-ahead, which the walk moves, are not theirs to touch, and the end
// records and the directory's place no longer change once the archive is
// opened. So the two share nothing that either writes, and the run takes
// about as long as the longer of them.
#pragma once

#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "checks/archive_checks.h"
#include "checks/findings.h"
#include "zipdir/archive.h"

namespace frame {

class ChecksBeside {
 public:
  ChecksBeside() = default;
  ChecksBeside(const ChecksBeside&) = delete;
  ChecksBeside& operator=(const ChecksBeside&) = delete;
  // Stops the checks if they still run (their watcher says so at their next
  // read) and waits for them: a run that ends early does not wait for checks
  // whose findings it will not write.
  ~ChecksBeside();

  // Starts the checks of archive, which must outlive them. Where the system
  // gives no thread, they run in Take.
  void Start(const zipdir::Archive& archive, checks::CheckRules rules = {});
  // Waits for the checks and gives their findings. A failed read or a heap
  // that ran out stops them as it stops CheckArchive: Take throws the same
  // IoStop or std::bad_alloc.
  std::vector<checks::Finding> Take();

 private:
  void Join();

  const zipdir::Archive* Checked = nullptr;
  checks::CheckRules Rules{};
  std::thread Worker;
  bool Running = false;
  std::atomic<bool> Abandoned{false};
  std::vector<checks::Finding> Result;
  std::exception_ptr Failure;
};

}  // namespace frame
