// The archive state shared by the reader and both programs, and the opening of
// an archive: the backward scan for the end-of-central-directory record, its
// validation, the Zip64 end record it may point to, and the data that may
// stand before the archive.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zipdir/archive_file.h"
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
// Where the backward scan found the end record; the archive comment follows it.
extern int64_t EndRecordPosition;

// The Zip64 end record, when the locator before the end record led to one.
extern bool Zip64InEffect;
extern Zip64EndRecord Zip64EndRec;          // meaningful when Zip64InEffect
extern int64_t Zip64EndRecordPosition;      // where it was read; NoEndRecord without one
// How many bytes stand before the archive (a self-extractor's stub, an
// installer): every offset the archive records is this much too small.
extern int64_t BytesBeforeArchive;
// The number of entries the walk reads: EndRec.TotalEntries, or the Zip64
// end record's count.
extern uint64_t DirectoryEntries;

// FindEndRecord's answer when no position holds the end signature.
inline constexpr int64_t NoEndRecord = -1;
// FindEndRecord's answer when its watcher stopped the scan.
inline constexpr int64_t ScanStopped = -2;

// Watches the end-record scan of a large file: called when the scan begins
// (examined 0) and after each block it has searched, with how many bytes of
// the file, counted from its end, the scan has examined so far, and the file's
// size. It returns whether the scan goes on. It may raise the I/O stop, as the
// file service does. The scan calls it once per block of ScanBlockSize bytes,
// never per position; without a watcher (the default) the scan runs to its
// end.
using ScanWatcher = bool (*)(int64_t examined, int64_t size);
extern ScanWatcher EndRecordScanWatcher;
inline constexpr std::size_t ScanBlockSize = 256 * 1024;

// An offset read from the archive beyond this position lies past the end of
// any file; it is held as this position, where every read comes up empty.
inline constexpr int64_t FarPosition = int64_t{1} << 62;

// Finds, reads and validates the end record and the Zip64 end record it leads
// to, and finds the data before the archive: 0 accepted, 1 no signature (or
// the bytes found do not begin with it), 2 fewer bytes at the position found
// than the record needs, 4 the scan's watcher stopped the scan, any other
// value an I/O error number of the record's read.
ZipStatus OpenArchive();

// Opens ArchiveFile anew and scans backwards from 4 bytes before its end down
// to position 0 for the end signature; returns the highest position holding
// it, NoEndRecord (also for a file shorter than 4 bytes), or ScanStopped when
// EndRecordScanWatcher said to stop.
int64_t FindEndRecord();

// Reads the 22-byte end record at position into EndRec and validates it.
ZipStatus ReadEndRecord(int64_t position);

// When a field of EndRec is saturated and a Zip64 locator stands right before
// the end record at position, reads the Zip64 end record it points to (or the
// one right before the locator) and takes the directory's count, size and
// offset from it. Without a locator the classic values stand: status 0.
ZipStatus ReadZip64EndRecord(int64_t endRecordPosition);

// With at least one entry to walk and no central header signature at
// CentralStart, but one where the directory must start if it ends at the end
// record (the Zip64 one when in effect): the difference is the data before the
// archive, and the walk starts there.
void FindArchiveStart();

}  // namespace zipdir
