// What a run is asked to do, as the command line says it (frame/command_line.h):
// one value, built once at start-up and passed down to every part of the run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "frame/viewer.h"

namespace frame {

// The most bytes an archive name holds, typed or named.
inline constexpr std::size_t ArchiveNameCapacity = 255;

struct RunOptions {
  Viewer Program = Viewer::Detail;
  // The archives named on the command line and in --files-from lists, in the
  // order named; none when the name is to be typed at the prompt.
  std::vector<std::string> Archives;
  bool Check = false;  // --check: the checks of each archive's structure
  bool Json = false;   // --json: JSON Lines on standard output, no console
  // --jobs N: the threads that read the archives of a --json run; 0 for one
  // per core.
  unsigned Jobs = 0;
  // --walk: the entries as a streaming reader sees them, from their local
  // headers, front to back.
  bool Walk = false;
  // --check=pypi: the rules of PyPI's upload check beside the checks, each
  // rule an archive breaks an error finding, then PyPI's verdict.
  bool PypiRules = false;
};

// The threads a --json run of options uses: --jobs, or one per core the
// process may run on; never more than the archives named, never fewer than 1.
unsigned JobsFor(const RunOptions& options);

}  // namespace frame
