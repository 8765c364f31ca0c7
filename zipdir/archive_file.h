// The file service behind ArchiveFile: a byte-addressed file opened read-only by
// name, with a read-ahead buffer so that the many small reads of a directory
// walk cost few system calls. Seeks are logical: they cost no system call, and a
// read inside the buffered span costs none either.
//
// Every operation but OpenFile, ReadCounted, DataEndBefore and DataStartFrom
// raises the I/O stop on failure, under the name of the reader operation that
// called it (its operation argument), never under its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zipdir {

struct FileHandle {
  int Descriptor = -1;
  std::string Name;                 // the name the file was opened by
  int64_t Position = 0;             // the logical file position
  std::vector<uint8_t> ReadAhead;   // buffered bytes of the file ...
  int64_t ReadAheadStart = 0;       // ... starting at this position
  std::size_t ReadAheadLength = 0;  // ... and this many of them valid
  // When not negative, reads end at this position whatever the size says: a
  // stand-in, for tests, of a file that states more bytes than it holds (a
  // sysfs attribute states 4,096). OpenFile sets it to -1.
  int64_t ReadsEndAt = -1;
};

// Every refill of the read-ahead buffer asks for this many bytes at the
// position read; a read at least this large bypasses the buffer.
inline constexpr std::size_t ReadAheadSize = 64 * 1024;

// Opens name for reading only. Returns 0, or the platform's error number; only
// a regular file opens (a directory gives EISDIR, anything else ENODEV), and
// the open never blocks, also on a FIFO. Closes the handle first if it is open.
int OpenFile(FileHandle& file, const std::string& name);

// Opens anew the file the handle holds, positioned at 0 with nothing
// buffered: from its descriptor (a duplicate of it replaces it), never by its
// name again, so a file renamed over the archive's name meanwhile is not read.
void ReopenFile(FileHandle& file, const char* operation);

// Closes the file; a handle that is not open is left alone.
void CloseFile(FileHandle& file);

bool FileIsOpen(const FileHandle& file);

int64_t FileSize(FileHandle& file, const char* operation);

// Where the file's data ends at or below end, for a scan that goes backwards:
// end itself when the byte before it is data or when the file system cannot
// tell; else, since the bytes before end lie in a hole of a sparse file (or
// past the end of a file shorter than its size said), the end of the data that
// precedes that hole, or 0 when the hole reaches back to the start. A hole
// reads as zero bytes. Asks the file system with lseek SEEK_DATA and
// SEEK_HOLE; never raises the I/O stop.
int64_t DataEndBefore(FileHandle& file, int64_t end);

// Where the file's data begins at or after position, for a search that goes
// forwards up to end: position itself when it holds data or when the file
// system cannot tell; else, since position lies in a hole, where the next
// data begins, or end when none begins before it. Asks the file system with
// lseek SEEK_DATA; never raises the I/O stop.
int64_t DataStartFrom(FileHandle& file, int64_t position, int64_t end);

// A negative position is the I/O stop (EINVAL); a position past the end is fine.
void SeekFile(FileHandle& file, int64_t position, const char* operation);

int64_t FilePosition(const FileHandle& file);

// A read that asks for a byte count: delivers up to count bytes and says how many
// arrived and which error, if any, stopped it. Never raises the I/O stop.
struct CountedRead {
  std::size_t Count;
  int Error;  // 0, or the platform's error number
};
CountedRead ReadCounted(FileHandle& file, void* buffer, std::size_t count);

// A read that must be complete: fewer bytes than count is the I/O stop with
// error 100, a failed read the I/O stop with the platform's number.
void ReadComplete(FileHandle& file, void* buffer, std::size_t count, const char* operation);

}  // namespace zipdir
