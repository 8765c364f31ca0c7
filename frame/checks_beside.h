// --check beside --json: the checks of an opened archive run on a thread of
// their own while the entries are written. The checks read the archive with
// pread through windows of their own and leave the walk's cursor and
// read-ahead alone; the end records and the directory's place, which they
// take when they begin, no longer change once the archive is opened. So the
// two share nothing that either writes, and the run takes about as long as
// the longer of them.
#pragma once

#include <exception>
#include <thread>
#include <vector>

#include "zipdir/archive_checks.h"
#include "zipdir/findings.h"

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

  // Starts the checks. Where the system gives no thread, they run in Take.
  void Start();
  // Waits for the checks and gives their findings. A failed read or a heap
  // that ran out stops them as it stops CheckArchive: Take throws the same
  // IoStop or std::bad_alloc.
  std::vector<zipdir::Finding> Take();

 private:
  void Join();

  std::thread Worker;
  bool Running = false;
  std::vector<zipdir::Finding> Result;
  std::exception_ptr Failure;
  zipdir::CheckWatcher Watcher = nullptr;  // the watcher before Start
};

}  // namespace frame
