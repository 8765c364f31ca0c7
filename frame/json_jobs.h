// The run of --json: each archive's directory as JSON Lines on standard
// output, without the console. No banner, pause or prompt, no key read, the
// terminal's modes untouched, so it runs with standard input closed.
//
// A run of several archives: they are read on several threads, one
// archive a thread at a time, and their records go to standard output in the
// order named. Memory stays bounded, whatever the number of archives and
// their sizes: the output held at once, by the archives whose turn has not
// come, is at most HeldOutputLimit bytes an archive and that much a thread
// in all (N threads hold no more than N archives of HeldOutputLimit bytes of
// records), beyond which a thread waits for its archive's turn; and a thread
// takes an archive only while fewer than ArchivesPerThread archives a thread
// are read or wait. The threads of a folder of small archives would wait for
// one another all the time if no more archives than threads could wait: each
// archive's turn would hang on the slowest of them (10,000 archives of 20
// entries on 15 threads: 114 ms with one archive a thread, 44 ms with 4, 37
// ms with 8).
#pragma once

#include <cstddef>

#include "frame/json_output.h"
#include "frame/run_options.h"

namespace frame {

inline constexpr std::size_t HeldOutputLimit = 4 * JsonBufferSize;
inline constexpr std::size_t ArchivesPerThread = 8;

// The whole run: the archives of options in the order named, the records of
// each carrying "archive": N, its place in that order from 1, when there are
// several. Returns the exit status: that of the first archive, in the order
// named, that did not end with success, else 0; a failed write of the output
// ends the run at once with its error number, its report on standard error.
int RunJson(const RunOptions& options);

}  // namespace frame
