// The local file as a byte source: opening only regular files read-only and
// without blocking, its anew opening from the descriptor; and the walk's
// read-ahead over it: counted and complete reads, the buffered span.
#include "zipdir/local_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_sources.h"
#include "tests/support/zip_fixture.h"
#include "zipdir/io_stop.h"
#include "zipdir/read_ahead.h"

namespace {

using testsupport::DescriptorsOn;
using testsupport::TempFile;
using zipdir::ByteSource;
using zipdir::CountedRead;
using zipdir::IoStop;
using zipdir::OpenLocalFile;
using zipdir::ReadAhead;
using zipdir::SeekTo;

// The read-ahead's size over a local file.
constexpr std::size_t ReadAheadSize = 64 * 1024;

// The reader operation the tests name as the caller: every I/O stop carries it.
constexpr const char* Caller = "CallingOperation";

// Byte i of the pattern files is a function of i, so a read shows where it came from.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// A local file and the walk's reader over it.
struct OpenHandle {
  std::unique_ptr<ByteSource> Source;
  ReadAhead Reader;
  explicit OpenHandle(const std::string& path) {
    const int error = OpenLocalFile(path, Source);
    EXPECT_EQ(error, 0) << path;
  }
  CountedRead Read(void* buffer, std::size_t count) { return zipdir::ReadCounted(Reader, *Source, buffer, count); }
  void ReadWhole(void* buffer, std::size_t count) { zipdir::ReadComplete(Reader, *Source, buffer, count, Caller); }
  void Seek(int64_t position) { SeekTo(Reader, position, Caller); }
  void Reopen() {
    Source->Reopen(Caller);
    zipdir::ResetReadAhead(Reader);
  }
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
  std::unique_ptr<ByteSource> source;
  ASSERT_EQ(OpenLocalFile(file.Path, source), 0);
  ASSERT_NE(source, nullptr);
  const std::vector<int> descriptors = DescriptorsOn(file.Path);
  ASSERT_EQ(descriptors.size(), 1u);
  const int flags = fcntl(descriptors[0], F_GETFL);
  EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(flags & O_NONBLOCK, 0);
  EXPECT_EQ(fcntl(descriptors[0], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(source->Size(Caller), 4);
  // The source closes its file when it goes.
  source.reset();
  EXPECT_TRUE(DescriptorsOn(file.Path).empty());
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
    std::unique_ptr<ByteSource> source;
    EXPECT_EQ(OpenLocalFile(c.Path, source), c.Error) << c.Path;
    EXPECT_EQ(source, nullptr) << c.Path;
  }
  EXPECT_TRUE(DescriptorsOn(file.Directory).empty());
}

// The re-open starts at 0 and keeps reading the file the source opened, not
// what its name has come to stand for: a file renamed over the name, or the
// name removed, changes nothing.
TEST(OpenFileTest, ReopenStartsAtZeroAndKeepsTheFileItOpened) {
  TempFile file(Pattern(100));
  OpenHandle handle(file.Path);
  handle.Seek(50);
  handle.Reopen();
  EXPECT_EQ(handle.Reader.Position, 0);
  uint8_t byte = 0;
  handle.ReadWhole(&byte, 1);
  EXPECT_EQ(byte, static_cast<uint8_t>(Pattern(1)[0]));

  struct stat opened {};
  ASSERT_EQ(stat(file.Path.c_str(), &opened), 0);
  TempFile other("another file entirely");
  ASSERT_EQ(rename(other.Path.c_str(), file.Path.c_str()), 0);
  handle.Reopen();
  EXPECT_EQ(handle.Source->Size(Caller), 100);
  uint8_t bytes[100];
  handle.ReadWhole(bytes, sizeof bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), sizeof bytes), Pattern(100));
  // One descriptor on the file opened, read-only, closed on exec: the one it
  // was opened with.
  std::vector<int> descriptors;
  for (const auto& link : std::filesystem::directory_iterator("/proc/self/fd")) {
    struct stat status {};
    const int descriptor = std::stoi(link.path().filename().string());
    if (fstat(descriptor, &status) == 0 && status.st_ino == opened.st_ino && status.st_dev == opened.st_dev) {
      descriptors.push_back(descriptor);
    }
  }
  ASSERT_EQ(descriptors.size(), 1u);
  EXPECT_EQ(fcntl(descriptors[0], F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(fcntl(descriptors[0], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

  ASSERT_EQ(unlink(file.Path.c_str()), 0);
  handle.Reopen();
  handle.ReadWhole(&byte, 1);
  EXPECT_EQ(byte, static_cast<uint8_t>(Pattern(1)[0]));
}

// A stop names the operation that called the reader.
TEST(OpenFileTest, StopsCarryTheCallingOperation) {
  TempFile file(Pattern(3));
  OpenHandle handle(file.Path);
  uint8_t bytes[4];
  try {
    handle.ReadWhole(bytes, 4);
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
    handle.Seek(-1);
    FAIL() << "a negative seek succeeded";
  } catch (const IoStop& stop) {
    EXPECT_EQ(stop.ErrorNumber, EINVAL);
    EXPECT_STREQ(stop.Routine, Caller);
  }
  handle.Seek(1000);
  EXPECT_EQ(handle.Reader.Position, 1000);
  uint8_t bytes[4];
  const CountedRead result = handle.Read(bytes, 4);
  EXPECT_EQ(result.Count, 0u);
  EXPECT_EQ(result.Error, 0);
  // The source itself refuses a negative position without a stop.
  const CountedRead negative = handle.Source->ReadAt(-1, bytes, 4);
  EXPECT_EQ(negative.Count, 0u);
  EXPECT_EQ(negative.Error, EINVAL);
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
    handle.ReadWhole(&first, 1);

    std::vector<uint8_t> bytes(c.Count + 1, 0xEE);
    handle.Seek(c.Position);
    const CountedRead result = handle.Read(bytes.data(), c.Count);
    EXPECT_EQ(result.Count, c.Expected);
    EXPECT_EQ(result.Error, 0);
    EXPECT_EQ(handle.Reader.Position, c.Position + static_cast<int64_t>(c.Expected));
    for (std::size_t i = 0; i < c.Expected; ++i) {
      ASSERT_EQ(bytes[i], static_cast<uint8_t>(contents[c.Position + i])) << "byte " << i;
    }
    EXPECT_EQ(bytes[c.Count], 0xEE) << "wrote past the count";

    handle.Seek(c.Position);
    if (c.Expected == c.Count) {
      EXPECT_NO_THROW(handle.ReadWhole(bytes.data(), c.Count));
    } else {
      try {
        handle.ReadWhole(bytes.data(), c.Count);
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
  handle.Seek(100);
  handle.ReadWhole(bytes, 46);
  EXPECT_EQ(handle.Reader.Start, 100);
  EXPECT_EQ(handle.Reader.Length, ReadAheadSize);

  Overwrite(file.Path, 1000, "XXXX");
  Overwrite(file.Path, 100 + ReadAheadSize + 10, "YYYY");

  handle.Seek(1000);  // inside the span: the old bytes
  handle.ReadWhole(bytes, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), contents.substr(1000, 4));
  handle.Seek(100);  // backwards, still inside
  handle.ReadWhole(bytes, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), contents.substr(100, 4));
  EXPECT_EQ(handle.Reader.Start, 100);

  handle.Seek(100 + ReadAheadSize + 10);  // outside: refilled from the file
  handle.ReadWhole(bytes, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "YYYY");
  EXPECT_EQ(handle.Reader.Start, static_cast<int64_t>(100 + ReadAheadSize + 10));

  handle.Seek(99);  // just before the new span
  handle.ReadWhole(bytes, 1);
  EXPECT_EQ(handle.Reader.Start, 99);

  // A read as large as the buffer goes to the file directly and leaves the
  // buffered span alone.
  std::vector<uint8_t> large(ReadAheadSize);
  handle.Seek(2 * static_cast<int64_t>(ReadAheadSize));
  handle.ReadWhole(large.data(), large.size());
  EXPECT_EQ(handle.Reader.Start, 99);
  EXPECT_EQ(large[0], static_cast<uint8_t>(contents[2 * ReadAheadSize]));
}

TEST(ReadTest, ReopenDropsTheBufferedSpan) {
  const std::string contents = Pattern(1000);
  TempFile file(contents);
  OpenHandle handle(file.Path);
  uint8_t bytes[4];
  handle.ReadWhole(bytes, 4);
  Overwrite(file.Path, 0, "ABCD");
  handle.Reopen();
  handle.ReadWhole(bytes, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "ABCD");
}

}  // namespace
