// The file service behind ArchiveFile: a byte-addressed file opened read-only by
// name, with a read-ahead buffer so that the many small reads of a directory
// walk cost few system calls. Seeks are logical: they cost no system call, and a
// read inside the buffered span costs none either.
//
// Every operation but OpenFile and ReadCounted raises the I/O stop on failure.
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
  std::size_t ReadAheadSpan = 0;    // how many bytes the next refill asks for
};

// The read-ahead span: a refill that starts where the last full span ended, or
// a short skip after it, doubles the span up to the largest size, so reading a
// directory front to back costs few system calls; any other refill starts again
// at the first size, so a walk that jumps about copies little per entry. A read
// at least as large as the first size bypasses the buffer.
inline constexpr std::size_t ReadAheadSize = 16 * 1024;
inline constexpr std::size_t LargestReadAheadSize = 64 * 1024;

// Opens name for reading only. Returns 0, or the platform's error number; only
// a regular file opens (a directory gives EISDIR, anything else ENODEV), and
// the open never blocks, also on a FIFO. Closes the handle first if it is open.
int OpenFile(FileHandle& file, const std::string& name);

// Closes the file if open and opens it again by the same name, positioned at 0.
void ReopenFile(FileHandle& file);

// Closes the file; a handle that is not open is left alone.
void CloseFile(FileHandle& file);

bool FileIsOpen(const FileHandle& file);

int64_t FileSize(FileHandle& file);

// A negative position is the I/O stop (EINVAL); a position past the end is fine.
void SeekFile(FileHandle& file, int64_t position);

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
void ReadComplete(FileHandle& file, void* buffer, std::size_t count);

}  // namespace zipdir
