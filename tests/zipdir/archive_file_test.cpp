// The file service: opening only regular files read-only and without blocking,
// counted and complete reads, and the read-ahead buffer.
#include "zipdir/archive_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/zip_fixture.h"
#include "zipdir/io_stop.h"

namespace {

using testsupport::TempFile;
using zipdir::CloseFile;
using zipdir::CountedRead;
using zipdir::FileHandle;
using zipdir::IoStop;
using zipdir::OpenFile;
using zipdir::ReadAheadSize;
using zipdir::ReadComplete;
using zipdir::ReadCounted;
using zipdir::SeekFile;

// The reader operation the tests name as the caller: every I/O stop carries it.
constexpr const char* Caller = "CallingOperation";

// Byte i of the pattern files is a function of i, so a read shows where it came from.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

struct OpenHandle {
  FileHandle File;
  explicit OpenHandle(const std::string& path) {
    const int error = OpenFile(File, path);
    EXPECT_EQ(error, 0) << path;
  }
  ~OpenHandle() { CloseFile(File); }
};

// Overwrites bytes of the file on disk behind the handle's back.
void Overwrite(const std::string& path, off_t position, const std::string& bytes) {
  const int descriptor = open(path.c_str(), O_WRONLY);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(pwrite(descriptor, bytes.data(), bytes.size(), position),
            static_cast<ssize_t>(bytes.size()));
  close(descriptor);
}

TEST(OpenFileTest, OpensARegularFileReadOnlyAndBlocking) {
  TempFile file("PK\5\6");
  ASSERT_EQ(chmod(file.Path.c_str(), 0444), 0);
  FileHandle handle;
  ASSERT_EQ(OpenFile(handle, file.Path), 0);
  EXPECT_TRUE(zipdir::FileIsOpen(handle));
  const int flags = fcntl(handle.Descriptor, F_GETFL);
  EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(flags & O_NONBLOCK, 0);
  EXPECT_EQ(fcntl(handle.Descriptor, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(zipdir::FileSize(handle, Caller), 4);
  EXPECT_EQ(zipdir::FilePosition(handle), 0);
  EXPECT_EQ(handle.Name, file.Path);
  CloseFile(handle);
  EXPECT_FALSE(zipdir::FileIsOpen(handle));
  CloseFile(handle);  // closing twice is harmless
}

TEST(OpenFileTest, RefusesWhatIsNotARegularFile) {
  TempFile file("");
  const std::string fifo = file.Directory + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string Path;
    int Error;
  };
  const std::vector<Case> cases = {
      {file.Directory, EISDIR},
      {fifo, ENODEV},  // no writer: a blocking open would wait forever
      {"/dev/null", ENODEV},
      {file.Directory + "/missing.zip", ENOENT},
      {"", ENOENT},
  };
  for (const Case& c : cases) {
    FileHandle handle;
    EXPECT_EQ(OpenFile(handle, c.Path), c.Error) << c.Path;
    EXPECT_FALSE(zipdir::FileIsOpen(handle)) << c.Path;
  }
}

// The re-open starts at 0 and keeps reading the file the handle opened, not
// what its name has come to stand for: a file renamed over the name, or the
// name removed, changes nothing.
TEST(OpenFileTest, ReopenStartsAtZeroAndKeepsTheFileItOpened) {
  TempFile file(Pattern(100));
  OpenHandle handle(file.Path);
  SeekFile(handle.File, 50, Caller);
  zipdir::ReopenFile(handle.File, Caller);
  EXPECT_EQ(zipdir::FilePosition(handle.File), 0);
  uint8_t byte = 0;
  ReadComplete(handle.File, &byte, 1, Caller);
  EXPECT_EQ(byte, static_cast<uint8_t>(Pattern(1)[0]));

  TempFile other("another file entirely");
  ASSERT_EQ(rename(other.Path.c_str(), file.Path.c_str()), 0);
  zipdir::ReopenFile(handle.File, Caller);
  EXPECT_EQ(zipdir::FileSize(handle.File, Caller), 100);
  uint8_t bytes[100];
  ReadComplete(handle.File, bytes, sizeof bytes, Caller);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof bytes), Pattern(100));
  EXPECT_EQ(fcntl(handle.File.Descriptor, F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(fcntl(handle.File.Descriptor, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

  ASSERT_EQ(unlink(file.Path.c_str()), 0);
  zipdir::ReopenFile(handle.File, Caller);
  ReadComplete(handle.File, &byte, 1, Caller);
  EXPECT_EQ(byte, static_cast<uint8_t>(Pattern(1)[0]));
}

// A stop names the operation that called the file service.
TEST(OpenFileTest, StopsCarryTheCallingOperation) {
  FileHandle closed;
  try {
    zipdir::ReopenFile(closed, Caller);
    FAIL() << "re-open of a closed handle succeeded";
  } catch (const IoStop& stop) {
    EXPECT_EQ(stop.ErrorNumber, EBADF);
    EXPECT_STREQ(stop.Routine, Caller);
  }
  TempFile file(Pattern(3));
  OpenHandle handle(file.Path);
  uint8_t bytes[4];
  try {
    ReadComplete(handle.File, bytes, 4, Caller);
    FAIL() << "a short complete read did not stop";
  } catch (const IoStop& stop) {
    EXPECT_EQ(stop.ErrorNumber, zipdir::ShortReadError);
    EXPECT_STREQ(stop.Routine, Caller);
  }
}

TEST(SeekFileTest, NegativePositionIsTheIoStopAndPastTheEndIsFine) {
  TempFile file(Pattern(10));
  OpenHandle handle(file.Path);
  try {
    SeekFile(handle.File, -1, Caller);
    FAIL() << "a negative seek succeeded";
  } catch (const IoStop& stop) {
    EXPECT_EQ(stop.ErrorNumber, EINVAL);
    EXPECT_STREQ(stop.Routine, Caller);
  }
  SeekFile(handle.File, 1000, Caller);
  EXPECT_EQ(zipdir::FilePosition(handle.File), 1000);
  uint8_t bytes[4];
  const CountedRead result = ReadCounted(handle.File, bytes, 4);
  EXPECT_EQ(result.Count, 0u);
  EXPECT_EQ(result.Error, 0);
}

TEST(SeekFileTest, OperationsOnAClosedHandleStop) {
  FileHandle handle;
  EXPECT_THROW(SeekFile(handle, 0, Caller), IoStop);
  EXPECT_THROW(zipdir::FileSize(handle, Caller), IoStop);
  uint8_t byte;
  const CountedRead result = ReadCounted(handle, &byte, 1);
  EXPECT_EQ(result.Count, 0u);
  EXPECT_EQ(result.Error, EBADF);
  try {
    ReadComplete(handle, &byte, 1, Caller);
    FAIL();
  } catch (const IoStop& stop) {
    EXPECT_EQ(stop.ErrorNumber, EBADF);
  }
}

// Counted and complete reads at positions around the end of the file and
// around the edges of the read-ahead span.
TEST(ReadTest, CountedAndCompleteOutcomes) {
  const std::size_t size = 2 * ReadAheadSize + 1000;
  const std::string contents = Pattern(size);
  TempFile file(contents);
  struct Case {
    int64_t Position;
    std::size_t Count;
    std::size_t Expected;
  };
  const int64_t end = static_cast<int64_t>(size);
  const int64_t span = static_cast<int64_t>(ReadAheadSize);
  const std::vector<Case> cases = {
      {0, 0, 0},
      {0, 4, 4},
      {0, 46, 46},
      {end - 22, 22, 22},
      {end - 4, 22, 4},
      {end - 1, 2, 1},
      {end, 1, 0},
      {end + 10, 15, 0},
      {span - 3, 10, 10},           // straddles the first span's end
      {10, ReadAheadSize, ReadAheadSize},  // as large as the buffer
      {5, ReadAheadSize + 7, ReadAheadSize + 7},
      {end - 100, ReadAheadSize, 100},
      {0, size + 50, size},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("position " + std::to_string(c.Position) + " count " + std::to_string(c.Count));
    OpenHandle handle(file.Path);
    // A first small read fills the buffer at 0, so the later read can start
    // inside, across or outside the buffered span.
    uint8_t first;
    ReadComplete(handle.File, &first, 1, Caller);

    std::vector<uint8_t> bytes(c.Count + 1, 0xEE);
    SeekFile(handle.File, c.Position, Caller);
    const CountedRead result = ReadCounted(handle.File, bytes.data(), c.Count);
    EXPECT_EQ(result.Count, c.Expected);
    EXPECT_EQ(result.Error, 0);
    EXPECT_EQ(zipdir::FilePosition(handle.File), c.Position + static_cast<int64_t>(c.Expected));
    for (std::size_t i = 0; i < c.Expected; ++i) {
      ASSERT_EQ(bytes[i], static_cast<uint8_t>(contents[c.Position + i])) << "byte " << i;
    }
    EXPECT_EQ(bytes[c.Count], 0xEE) << "wrote past the count";

    SeekFile(handle.File, c.Position, Caller);
    if (c.Expected == c.Count) {
      EXPECT_NO_THROW(ReadComplete(handle.File, bytes.data(), c.Count, Caller));
    } else {
      try {
        ReadComplete(handle.File, bytes.data(), c.Count, Caller);
        FAIL() << "a short complete read did not stop";
      } catch (const IoStop& stop) {
        EXPECT_EQ(stop.ErrorNumber, zipdir::ShortReadError);
        EXPECT_NE(stop.Routine, nullptr);
      }
    }
  }
}

// The buffer serves reads inside its span without touching the file: bytes
// changed on disk after the span was read stay unseen there, and are seen once
// a read falls outside the span.
TEST(ReadTest, ReadsInsideTheBufferedSpanDoNotReachTheFile) {
  const std::string contents = Pattern(3 * ReadAheadSize);
  TempFile file(contents);
  OpenHandle handle(file.Path);
  uint8_t bytes[46];
  SeekFile(handle.File, 100, Caller);
  ReadComplete(handle.File, bytes, 46, Caller);
  EXPECT_EQ(handle.File.ReadAheadStart, 100);
  EXPECT_EQ(handle.File.ReadAheadLength, ReadAheadSize);

  Overwrite(file.Path, 1000, "XXXX");
  Overwrite(file.Path, 100 + ReadAheadSize + 10, "YYYY");

  SeekFile(handle.File, 1000, Caller);  // inside the span: the old bytes
  ReadComplete(handle.File, bytes, 4, Caller);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), contents.substr(1000, 4));
  SeekFile(handle.File, 100, Caller);  // backwards, still inside
  ReadComplete(handle.File, bytes, 4, Caller);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), contents.substr(100, 4));
  EXPECT_EQ(handle.File.ReadAheadStart, 100);

  SeekFile(handle.File, 100 + ReadAheadSize + 10, Caller);  // outside: refilled from the file
  ReadComplete(handle.File, bytes, 4, Caller);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "YYYY");
  EXPECT_EQ(handle.File.ReadAheadStart, static_cast<int64_t>(100 + ReadAheadSize + 10));

  SeekFile(handle.File, 99, Caller);  // just before the new span
  ReadComplete(handle.File, bytes, 1, Caller);
  EXPECT_EQ(handle.File.ReadAheadStart, 99);

  // A read as large as the buffer goes to the file directly and leaves the
  // buffered span alone.
  std::vector<uint8_t> large(ReadAheadSize);
  SeekFile(handle.File, 2 * static_cast<int64_t>(ReadAheadSize), Caller);
  ReadComplete(handle.File, large.data(), large.size(), Caller);
  EXPECT_EQ(handle.File.ReadAheadStart, 99);
  EXPECT_EQ(large[0], static_cast<uint8_t>(contents[2 * ReadAheadSize]));
}

TEST(ReadTest, ReopenDropsTheBufferedSpan) {
  const std::string contents = Pattern(1000);
  TempFile file(contents);
  OpenHandle handle(file.Path);
  uint8_t bytes[4];
  ReadComplete(handle.File, bytes, 4, Caller);
  Overwrite(file.Path, 0, "ABCD");
  zipdir::ReopenFile(handle.File, Caller);
  ReadComplete(handle.File, bytes, 4, Caller);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "ABCD");
}

}  // namespace
