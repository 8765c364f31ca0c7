// The archive state shared by the reader and both programs, and the opening of
// an archive: the backward scan for the end-of-central-directory record
// (end_record_scan.h), its validation, the Zip64 end record it may point to,
// and the data that may stand before the archive.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zipdir/archive_file.h"
#include "zipdir/end_record_scan.h"
#include "zipdir/records.h"
#include "zipdir/zip_status.h"

namespace zipdir {

// The open archive. The front end opens it by name to prove that it exists; the
// reader opens it anew from that descriptor for byte access.
extern FileHandle ArchiveFile;
// The end record as read; meaningful only after OpenArchive returned 0.
extern EndRecord EndRec;
// Where the central directory starts: EndRec.CentralOffset once accepted, or
// the Zip64 end record's, moved by the data before the archive.
extern int64_t CentralStart;
// The walk's cursor: the position of the next central directory header.
extern int64_t NextEntryPos;

// Where the directory stands beyond what the end record says: what the scan
// found, the Zip64 end record the locator led to, the data before the archive,
// and the count the walk reads.
struct DirectoryLocation {
  // Where the backward scan found the end record (the archive comment follows
  // it), NoEndRecord when it found none, ScanStopped when it was stopped.
  int64_t EndRecordPosition = NoEndRecord;
  // The Zip64 end record, when the locator before the end record led to one.
  bool Zip64InEffect = false;
  Zip64EndRecord Zip64EndRec;                  // meaningful when Zip64InEffect
  int64_t Zip64EndRecordPosition = NoEndRecord;  // where it was read; NoEndRecord without one
  // How many bytes stand before the archive (a self-extractor's stub, an
  // installer): every offset the archive records is this much too small.
  int64_t BytesBeforeArchive = 0;
  // The number of entries the walk reads: EndRec.TotalEntries, or the Zip64
  // end record's count; 0 until a record is accepted.
  uint64_t DirectoryEntries = 0;
};

// The location of the archive OpenArchive opened last, set whole when it ends,
// whatever its status: nothing of an earlier archive stays in it.
extern DirectoryLocation Location;

// An offset read from the archive beyond this position lies past the end of
// any file; it is held as this position, where every read comes up empty.
inline constexpr int64_t FarPosition = int64_t{1} << 62;

// Finds, reads and validates the end record and the Zip64 end record it leads
// to, and finds the data before the archive: 0 accepted, 1 no signature (or
// the bytes found do not begin with it, or a Zip64 locator leads to no record
// with the Zip64 end signature), 2 fewer bytes at a position found than the
// record needs, 4 the scan's watcher stopped the scan, any other value an I/O
// error number of a record's read. Sets Location at its end.
ZipStatus OpenArchive();

// Reads the 22-byte end record at position into EndRec and validates it;
// CentralStart is 0 until the record is accepted, then EndRec.CentralOffset,
// where NextEntryPos then stands too.
ZipStatus ReadEndRecord(int64_t position);

// When a field of EndRec is saturated and a Zip64 locator stands right before
// the end record at location.EndRecordPosition, reads the Zip64 end record it
// points to (or the one right before the locator) and takes the directory's
// count, size and offset from it into location, CentralStart and
// NextEntryPos. Without a locator the classic values stand: status 0.
ZipStatus ReadZip64EndRecord(DirectoryLocation& location);

// With at least one entry to walk and no central header signature at
// CentralStart, but one where the directory must start if it ends at the end
// record (the Zip64 one when in effect): the difference is the data before the
// archive, and the walk starts there.
void FindArchiveStart(DirectoryLocation& location);

}  // namespace zipdir
