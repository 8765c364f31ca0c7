// The local file on a POSIX descriptor. Reads are pread calls at the
// positions asked for, so the offset a duplicate descriptor shares is never
// used, and two threads may read at once.
#include "zipdir/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "zipdir/io_stop.h"

namespace zipdir {

namespace {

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

struct LocalFile final : ByteSource {
  explicit LocalFile(int descriptor) : Descriptor(descriptor) {}
  ~LocalFile() override {
    // The file was only read, so a failed close loses nothing.
    if (Descriptor >= 0) close(Descriptor);
  }
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;

  int64_t Size(const char* operation) override {
    struct stat status {};
    if (fstat(Descriptor, &status) != 0) RaiseIoStop(errno, operation);
    return static_cast<int64_t>(status.st_size);
  }

  // One pread, repeated while a signal interrupts it. A regular file delivers
  // fewer bytes than asked only at its end, so a short read is taken as the
  // end: no second call asks past it.
  CountedRead ReadAt(int64_t position, void* buffer, std::size_t count) override {
    if (position < 0) return {0, EINVAL};
    for (;;) {
      const ssize_t result = pread(Descriptor, buffer, count, static_cast<off_t>(position));
      if (result >= 0) return {static_cast<std::size_t>(result), 0};
      if (errno != EINTR) return {0, errno};
    }
  }

  int64_t DataStartFrom(int64_t position, int64_t end) override {
    if (position < 0 || position >= end) return position;
    const int64_t data = SeekExtent(Descriptor, position, SEEK_DATA);
    if (data == NoData) return end;
    if (data == Unknown || data <= position) return position;
    return data < end ? data : end;
  }

  // The hole is measured backwards in steps that double from 64 KiB, so that
  // a hole of 50 GiB costs about twenty questions.
  int64_t DataEndBefore(int64_t end) override {
    if (end <= 0) return end;
    const int64_t last = SeekExtent(Descriptor, end - 1, SEEK_DATA);
    if (last == Unknown || last == end - 1) return end;
    int64_t holeStart = end - 1;  // the bytes from here to end are a hole
    constexpr int64_t LongestStep = int64_t{1} << 61;
    for (int64_t step = 64 * 1024; holeStart > 0; step = step < LongestStep ? 2 * step : step) {
      const int64_t probe = holeStart > step ? holeStart - step : 0;
      const int64_t data = SeekExtent(Descriptor, probe, SEEK_DATA);
      if (data == Unknown) return end;
      if (data != NoData && data < holeStart) {
        const int64_t dataEnd = LastDataEnd(Descriptor, data, holeStart);
        return dataEnd == Unknown ? end : dataEnd;
      }
      holeStart = probe;
    }
    return 0;
  }

  // The file is opened once, by its name, and its descriptor stays: opened
  // anew from it, it would be the same file with the same access, so there is
  // nothing to open, and a file renamed over the name meanwhile is never
  // read. (A duplicate per archive costs two turns of the descriptor table's
  // lock, which the threads of a run of many archives contend for.)
  void Reopen(const char*) override {}

  int Descriptor;
};

}  // namespace

int OpenLocalFile(const std::string& name, std::unique_ptr<ByteSource>& source) {
  source.reset();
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
  source = std::make_unique<LocalFile>(descriptor);
  return 0;
}

}  // namespace zipdir
