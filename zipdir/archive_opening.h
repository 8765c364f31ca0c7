// The archive state shared by the reader and both programs, and the opening of
// an archive: the backward scan for the end-of-central-directory record and its
// validation.
#pragma once

#include <cstdint>

#include "zipdir/archive_file.h"
#include "zipdir/records.h"
#include "zipdir/zip_status.h"

namespace zipdir {

// The open archive. The front end opens it by name to prove that it exists; the
// reader re-opens it by the same name for byte access.
extern FileHandle ArchiveFile;
// The end record as read; meaningful only after OpenArchive returned 0.
extern EndRecord EndRec;
// Where the central directory starts: EndRec.CentralOffset once accepted.
extern int64_t CentralStart;
// The walk's cursor: the position of the next central directory header.
extern int64_t NextEntryPos;
// Where the backward scan found the end record; the archive comment follows it.
extern int64_t EndRecordPosition;

// FindEndRecord's answer when no position holds the end signature.
inline constexpr int64_t NoEndRecord = -1;

// Finds, reads and validates the end record: 0 accepted, 1 no signature (or the
// bytes found do not begin with it), 2 fewer than 22 bytes at the position
// found, any other value an I/O error number of the 22-byte read.
ZipStatus OpenArchive();

// Re-opens ArchiveFile and scans backwards from 4 bytes before its end down to
// position 0 for the end signature; returns the highest position holding it, or
// NoEndRecord. A file shorter than 4 bytes is the I/O stop.
int64_t FindEndRecord();

// Reads the 22-byte end record at position into EndRec and validates it.
ZipStatus ReadEndRecord(int64_t position);

}  // namespace zipdir
