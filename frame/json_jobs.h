// A --json run of several archives: they are read on several threads, one
// archive a thread at a time, and their records go to standard output in the
// order named. Memory stays bounded: a thread takes an archive only while
// fewer archives than threads are read or wait for their turn, and an archive
// whose output has not had its turn holds at most HeldOutputLimit bytes of it
// before its thread waits.
#pragma once

#include <cstddef>

#include "frame/json_output.h"
#include "frame/run_options.h"

namespace frame {

inline constexpr std::size_t HeldOutputLimit = 4 * JsonBufferSize;

// The records of every archive of options, each carrying "archive": its place
// in the order named, from 1. Returns the exit status: that of the first
// archive, in the order named, that did not end with success, else 0; a
// failed write of the output ends the run at once with its error number, its
// report on standard error.
int RunJsonArchives(const RunOptions& options);

}  // namespace frame
