// The opening of an archive: the backward scan for the end-of-central-directory
// record (zipdir/end_record_scan.h), its validation, the Zip64 end record it
// may point to, the data that may stand before the archive, and the effective
// directory they give the walk.
#pragma once

#include <cstdint>

#include "zipdir/archive.h"
#include "zipdir/zip_status.h"

namespace zipdir {

// Finds, reads and validates the end record and the Zip64 end record it leads
// to, finds the data before the archive, and resolves the effective directory:
// 0 accepted, 1 no signature (or the bytes found do not begin with it, or a
// Zip64 locator leads to no record with the Zip64 end signature), 2 fewer
// bytes at a position found than the record needs, 4 the scan's watcher
// stopped the scan, any other value an I/O error number of a record's read.
// Sets archive.Location whole at its end, whatever its status: nothing of an
// earlier opening stays in it. Every other failure is the I/O stop.
ZipStatus OpenArchive(Archive& archive, ScanWatcher watcher = {});

// Reads the 22-byte end record at position into archive.EndRec and validates
// it; CentralStart is 0 until the record is accepted, then the record's
// CentralOffset, where NextEntryPos then stands too.
ZipStatus ReadEndRecord(Archive& archive, int64_t position);

// When a field of EndRec is saturated and a Zip64 locator stands right before
// the end record at location.EndRecordPosition, reads the Zip64 end record it
// points to (or the one right before the locator) into location and takes the
// directory's count, size and offset from it into archive.Directory,
// CentralStart and NextEntryPos. Without a locator the classic values stand:
// status 0.
ZipStatus ReadZip64EndRecord(Archive& archive, DirectoryLocation& location);

// With at least one entry to walk and no central header signature at
// CentralStart, but one where the directory must start if it ends at the
// (Zip64) end record: the difference is the data before the archive, and the
// walk starts there.
void FindArchiveStart(Archive& archive, DirectoryLocation& location);

}  // namespace zipdir
