// The central directory walk: one entry per call, from the archive's
// NextEntryPos.
#pragma once

#include "zipdir/archive.h"
#include "zipdir/records.h"
#include "zipdir/zip_status.h"

namespace zipdir {

// Reads the central header at archive.NextEntryPos with its whole name, extra
// field and comment into archive.Walked (allocated at the first call),
// decodes it there (archive.LastEntry()), condenses it into entry (the
// summary of its first extra block, the name and comment each marked UTF-8
// or code page 437 by one rule), and advances NextEntryPos past the whole
// entry. 0 read, 1 wrong signature, 2 fewer than 46 bytes at the cursor (the
// record and the cursor then stay as they were); every other failure is the
// I/O stop.
ZipStatus ReadNextEntry(Archive& archive, EntryRecord& entry);

}  // namespace zipdir
