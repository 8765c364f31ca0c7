// The archive as a streaming reader sees it, against the directory: the walk
// of local headers (zipdir/local_walk.h) from the first one to the first
// bytes that are none, each walked entry held against the central header
// whose offset it stands at. Java's ZipInputStream, `bsdtar -tf -` and a
// registry that reads an upload front to back list what the walk finds;
// unzip, Python's zipfile and the viewers list what the directory says.
#pragma once

#include <vector>

#include "checks/check_state.h"
#include "checks/check_watch.h"
#include "checks/findings.h"
#include "zipdir/archive.h"

namespace checks {

// Right after CheckLocalHeaders, whose order of state.Entries (by offset)
// and spans it uses: stream-mismatch for an entry that only one of the two
// readers sees, or sees with another name or span; stream-desync for a
// stored entry with flag bit 3 whose data holds a descriptor that ends it
// early for the walk; stream-order, once, where the walk meets the entries in
// another order than the directory lists them. Before walking it asks the
// source to prefetch the local headers the directory lists, a block of them
// at a time, so that a remote source serves the walk from few requests.
void CheckStream(CheckState& state);

// end-record-missing for a file whose end record is missing, with where the
// walk of its local headers ended; nothing for a file that holds no local
// header at all, which is no archive.
void CheckMissingEndRecord(CheckState& state);

}  // namespace checks
