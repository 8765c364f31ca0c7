#include "frame/run_options.h"

#include <sched.h>

#include <thread>

namespace frame {

namespace {

// The cores this process may run on (taskset, a container's share), else
// those of the machine.
unsigned CoreCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned machine = std::thread::hardware_concurrency();
  return machine > 0 ? machine : 1;
}

}  // namespace

unsigned JobsFor(const RunOptions& options) {
  unsigned jobs = options.Jobs != 0 ? options.Jobs : CoreCount();
  if (jobs > options.Archives.size()) jobs = static_cast<unsigned>(options.Archives.size());
  return jobs > 0 ? jobs : 1;
}

bool ReadsNoKey(const RunOptions& options) { return options.Json || options.List || options.NoPause; }

bool ShowsTotals(const RunOptions& options) { return options.Totals || (options.List && !options.NoHeading); }

}  // namespace frame
