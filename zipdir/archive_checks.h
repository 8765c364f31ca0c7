// --check: what a careful reader sees wrong with an archive before anyone
// extracts it. The checks run over what the opening found (the end records,
// the directory's start, the data before the archive) and read the directory,
// the local headers and the bytes between them again through windows of
// their own, with pread; the walk's cursor and ArchiveFile's read-ahead are
// left alone, so the checks may run beside the walk on another thread.
#pragma once

#include <vector>

#include "zipdir/findings.h"

namespace zipdir {

// Every check, on the archive OpenArchive accepted: the archive's findings
// first, then those of the entries in directory order, for each entry in
// the order of CheckId. Of each check at most FindingsKeptPerCheck findings
// are kept; one more of that check then says how many are not listed.
std::vector<Finding> CheckArchive();

// Watches the checks of a large archive: called once per read of the checks'
// windows and once per 4,096 entries of each pass. When it returns false the
// checks stop there, and CheckArchive returns the findings made so far.
// Without a watcher (the default) the checks run to their end.
using CheckWatcher = bool (*)();
extern CheckWatcher ArchiveCheckWatcher;

}  // namespace zipdir
