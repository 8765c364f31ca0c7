// The file service behind ArchiveFile, on POSIX descriptors. The logical
// position lives in the handle; bytes come from pread, through a read-ahead
// buffer that holds one span of the file, so a directory walk of small reads
// and short forward seeks costs one system call per span.
#include "zipdir/archive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "zipdir/io_stop.h"

namespace zipdir {

namespace {

// One pread, repeated while a signal interrupts it. Returns the byte count,
// 0 at the end of the file, or -1 with errno set.
ssize_t ReadAt(const FileHandle& file, void* buffer, std::size_t count, int64_t position) {
  if (file.ReadsEndAt >= 0) {
    const int64_t held = position < file.ReadsEndAt ? file.ReadsEndAt - position : 0;
    if (static_cast<uint64_t>(held) < count) count = static_cast<std::size_t>(held);
  }
  for (;;) {
    const ssize_t result = pread(file.Descriptor, buffer, count, static_cast<off_t>(position));
    if (result >= 0 || errno != EINTR) return result;
  }
}

// Reads up to count bytes at position, as many pread calls as it takes; stops at
// the end of the file or at the first error.
CountedRead ReadDirect(const FileHandle& file, uint8_t* buffer, std::size_t count, int64_t position) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t result = ReadAt(file, buffer + done, count - done,
                                  position + static_cast<int64_t>(done));
    if (result < 0) return {done, errno};
    if (result == 0) break;
    done += static_cast<std::size_t>(result);
  }
  return {done, 0};
}

// Gives the handle its read-ahead buffer, allocated once. Without one, when
// the memory is not there, reads go to the file directly: slower, but with the
// same outcome.
bool HasReadAhead(FileHandle& file) {
  if (file.ReadAhead.empty()) {
    try {
      file.ReadAhead.resize(ReadAheadSize);
    } catch (const std::bad_alloc&) {
    }
  }
  return !file.ReadAhead.empty();
}

// Refills the read-ahead buffer with the bytes that begin at the current
// position. Returns 0 or the platform's error number.
int FillReadAhead(FileHandle& file) {
  file.ReadAheadStart = file.Position;
  file.ReadAheadLength = 0;
  const ssize_t result = ReadAt(file, file.ReadAhead.data(), file.ReadAhead.size(), file.Position);
  if (result < 0) return errno;
  file.ReadAheadLength = static_cast<std::size_t>(result);
  return 0;
}

// The buffered bytes at the current position, or 0 when the position lies
// outside the buffered span.
std::size_t BufferedAtPosition(const FileHandle& file) {
  if (file.Position < file.ReadAheadStart) return 0;
  const int64_t offset = file.Position - file.ReadAheadStart;
  if (offset >= static_cast<int64_t>(file.ReadAheadLength)) return 0;
  return file.ReadAheadLength - static_cast<std::size_t>(offset);
}

// Where the next data (whence SEEK_DATA) or hole (SEEK_HOLE) at or after
// position begins. ENXIO, "no data at or past position", is NoData; any other
// failure is Unknown: the file system cannot tell.
constexpr int64_t NoData = -1;
constexpr int64_t Unknown = -2;
int64_t SeekExtent(int descriptor, int64_t position, int whence) {
  const off_t result = lseek(descriptor, static_cast<off_t>(position), whence);
  if (result >= 0) return static_cast<int64_t>(result);
  return errno == ENXIO ? NoData : Unknown;
}

// The end of the last data that starts at or after from and ends at or below
// holeStart, where a hole begins; from itself holds data. Unknown when the
// file system stops answering.
int64_t LastDataEnd(int descriptor, int64_t from, int64_t holeStart) {
  int64_t data = from;
  for (;;) {
    const int64_t hole = SeekExtent(descriptor, data, SEEK_HOLE);
    // An answer that does not move forward is no answer: the walk must end.
    if (hole <= data) return Unknown;
    if (hole >= holeStart) return holeStart;
    const int64_t next = SeekExtent(descriptor, hole, SEEK_DATA);
    if (next == NoData) return hole;
    if (next <= hole) return Unknown;
    if (next >= holeStart) return hole;
    data = next;
  }
}

}  // namespace

int OpenFile(FileHandle& file, const std::string& name) {
  CloseFile(file);
  file.Name = name;
  file.Position = 0;
  file.ReadAheadStart = 0;
  file.ReadAheadLength = 0;
  file.ReadsEndAt = -1;

  // O_NONBLOCK keeps the open of a FIFO or a device from waiting for a peer;
  // such files are refused right after it.
  int descriptor;
  do {
    descriptor = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return errno;

  struct stat status {};
  int error = 0;
  if (fstat(descriptor, &status) != 0) {
    error = errno;
  } else if (S_ISDIR(status.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(status.st_mode)) {
    error = ENODEV;
  } else {
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error != 0) {
    close(descriptor);
    return error;
  }
  file.Descriptor = descriptor;
  return 0;
}

// A duplicate of the descriptor opens the same file, whatever has become of
// its name since, with the same read-only access; the reads are pread calls at
// the handle's own position, so the offset the two descriptors share is never
// used.
void ReopenFile(FileHandle& file, const char* operation) {
  if (!FileIsOpen(file)) RaiseIoStop(EBADF, operation);
  const int duplicate = fcntl(file.Descriptor, F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0) RaiseIoStop(errno, operation);
  close(file.Descriptor);
  file.Descriptor = duplicate;
  file.Position = 0;
  file.ReadAheadStart = 0;
  file.ReadAheadLength = 0;
}

void CloseFile(FileHandle& file) {
  if (file.Descriptor < 0) return;
  // The file was only read, so a failed close loses nothing.
  close(file.Descriptor);
  file.Descriptor = -1;
  file.ReadAheadLength = 0;
}

bool FileIsOpen(const FileHandle& file) { return file.Descriptor >= 0; }

int64_t FileSize(FileHandle& file, const char* operation) {
  struct stat status {};
  if (fstat(file.Descriptor, &status) != 0) RaiseIoStop(errno, operation);
  return static_cast<int64_t>(status.st_size);
}

int64_t DataStartFrom(FileHandle& file, int64_t position, int64_t end) {
  if (!FileIsOpen(file) || position < 0 || position >= end) return position;
  const int64_t data = SeekExtent(file.Descriptor, position, SEEK_DATA);
  if (data == NoData) return end;
  if (data == Unknown || data <= position) return position;
  return data < end ? data : end;
}

// The hole is measured backwards in steps that double from 64 KiB, so that a
// hole of 50 GiB costs about twenty questions.
int64_t DataEndBefore(FileHandle& file, int64_t end) {
  if (!FileIsOpen(file) || end <= 0) return end;
  const int64_t last = SeekExtent(file.Descriptor, end - 1, SEEK_DATA);
  if (last == Unknown || last == end - 1) return end;
  int64_t holeStart = end - 1;  // the bytes from here to end are a hole
  constexpr int64_t LongestStep = int64_t{1} << 61;
  for (int64_t step = 64 * 1024; holeStart > 0; step = step < LongestStep ? 2 * step : step) {
    const int64_t probe = holeStart > step ? holeStart - step : 0;
    const int64_t data = SeekExtent(file.Descriptor, probe, SEEK_DATA);
    if (data == Unknown) return end;
    if (data != NoData && data < holeStart) {
      const int64_t dataEnd = LastDataEnd(file.Descriptor, data, holeStart);
      return dataEnd == Unknown ? end : dataEnd;
    }
    holeStart = probe;
  }
  return 0;
}

void SeekFile(FileHandle& file, int64_t position, const char* operation) {
  if (!FileIsOpen(file)) RaiseIoStop(EBADF, operation);
  if (position < 0) RaiseIoStop(EINVAL, operation);
  file.Position = position;
}

int64_t FilePosition(const FileHandle& file) { return file.Position; }

CountedRead ReadCounted(FileHandle& file, void* buffer, std::size_t count) {
  if (!FileIsOpen(file)) return {0, EBADF};
  uint8_t* target = static_cast<uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    std::size_t buffered = BufferedAtPosition(file);
    const std::size_t wanted = count - done;
    if (buffered == 0 && (wanted >= ReadAheadSize || !HasReadAhead(file))) {
      // A read as large as the buffer gains nothing from it, and without a
      // buffer every read goes to the file.
      const CountedRead direct = ReadDirect(file, target + done, wanted, file.Position);
      done += direct.Count;
      file.Position += static_cast<int64_t>(direct.Count);
      return {done, direct.Error};
    }
    if (buffered == 0) {
      if (const int error = FillReadAhead(file); error != 0) return {done, error};
      buffered = BufferedAtPosition(file);
      if (buffered == 0) break;  // the end of the file
    }
    const std::size_t step = buffered < wanted ? buffered : wanted;
    std::memcpy(target + done,
                file.ReadAhead.data() + static_cast<std::size_t>(file.Position - file.ReadAheadStart),
                step);
    done += step;
    file.Position += static_cast<int64_t>(step);
  }
  return {done, 0};
}

void ReadComplete(FileHandle& file, void* buffer, std::size_t count, const char* operation) {
  const CountedRead result = ReadCounted(file, buffer, count);
  if (result.Error != 0) RaiseIoStop(result.Error, operation);
  if (result.Count < count) RaiseIoStop(ShortReadError, operation);
}

}  // namespace zipdir
