// The lower bound's end record, directory blocks and output.
#include "bound_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zipdir/byte_order.h"
#include "zipdir/format.h"

namespace bound {

namespace {

// Locates the central directory by reading the file's tail, then hands out its headers as parsed
// entries; it also drains the output buffer that callers fill. OpenDirectory must run first: it
// leaves Position at the first header and Block empty. NextEntry refills Block from Position and
// steps BlockStart past each header, so Position tells how far the file has been read. A failed
// check ends the process in Refuse, so callers get no error code.
constexpr std::size_t BlockSize = 256 * 1024;

using zipdir::Le16At;
using zipdir::Le32At;
using zipdir::Le64At;

// The classic end record lies in the last 64 KiB (its longest comment) and 22 bytes.
constexpr int64_t TailSize = 65535 + static_cast<int64_t>(zipdir::EndRecordSize);

// Loops because pread may return fewer bytes than asked for; a result below count means that the
// file ended first.
std::size_t ReadAt(int descriptor, uint8_t* buffer, std::size_t count, int64_t position) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = pread(descriptor, buffer + done, count - done, position + static_cast<int64_t>(done));
    if (got < 0) Refuse("read failed");
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace

// exit does not write what an Output still holds, so rows not yet flushed are dropped.
void Refuse(const char* message) {
  std::fprintf(stderr, "bound: %s\n", message);
  std::exit(2);
}

Directory OpenDirectory(const char* path) {
  Directory directory;
  directory.Descriptor = open(path, O_RDONLY);
  if (directory.Descriptor < 0) Refuse("cannot open the archive");
  const int64_t size = lseek(directory.Descriptor, 0, SEEK_END);
  const int64_t tailStart = size > TailSize ? size - TailSize : 0;
  std::vector<uint8_t> tail(static_cast<std::size_t>(size - tailStart));
  ReadAt(directory.Descriptor, tail.data(), tail.size(), tailStart);
  // Starts where a whole 22-byte record would just fit and walks backwards, so the match nearest
  // the end wins; a shorter file starts below zero and is refused.
  int64_t at = static_cast<int64_t>(tail.size()) - static_cast<int64_t>(zipdir::EndRecordSize);
  while (at >= 0 && Le32At(tail.data(), static_cast<std::size_t>(at)) != zipdir::EndSignature) --at;
  if (at < 0) Refuse("no end record in the last 64 KiB");
  const uint8_t* end = tail.data() + at;
  const int64_t endPosition = tailStart + at;
  uint64_t entries = Le16At(end, 10), centralSize = Le32At(end, 12), centralOffset = Le32At(end, 16);
  int64_t directoryEnd = endPosition;
  if (entries == zipdir::Saturated16 || centralSize == zipdir::Saturated32 || centralOffset == zipdir::Saturated32) {
    constexpr auto LocatorSize = static_cast<int64_t>(zipdir::Zip64LocatorSize);
    uint8_t locator[zipdir::Zip64LocatorSize], record[zipdir::Zip64EndRecordSize];
    if (endPosition < LocatorSize ||
        ReadAt(directory.Descriptor, locator, sizeof locator, endPosition - LocatorSize) != sizeof locator ||
        Le32At(locator, 0) != zipdir::Zip64LocatorSignature)
      Refuse("a saturated end record without a Zip64 locator");
    // With Zip64 the directory is followed by the Zip64 end record instead of the classic one, so
    // the check below compares against that position.
    directoryEnd = static_cast<int64_t>(Le64At(locator, 8));
    if (ReadAt(directory.Descriptor, record, sizeof record, directoryEnd) != sizeof record ||
        Le32At(record, 0) != zipdir::Zip64EndSignature)
      Refuse("no Zip64 end record where the locator points");
    entries = Le64At(record, 32);
    centralSize = Le64At(record, 40);
    centralOffset = Le64At(record, 48);
  }
  // Offset 5000 and size 300 need the end record at 5300; a 100-byte prefix would put it at 5400.
  // Passing this check means stored offsets are file positions.
  if (static_cast<int64_t>(centralOffset + centralSize) != directoryEnd) Refuse("data before the archive");
  directory.Entries = entries;
  directory.Position = static_cast<int64_t>(centralOffset);
  directory.End = directoryEnd;
  // Holds the leftover and a refill together: at most 65,580 + 262,144 = 327,724 bytes, below
  // 524,288.
  directory.Block.resize(2 * BlockSize);
  return directory;
}

Entry NextEntry(Directory& directory) {
  // A header with the longest name takes 46 + 65,535 bytes, so refilling below that keeps each
  // entry in one piece. The move overwrites old bytes, which is what ends the life of an earlier
  // Name.
  if (directory.BlockEnd - directory.BlockStart < zipdir::CentralHeaderSize + 65535) {
    // The rest of the block to its front, and the next bytes of the directory after it.
    const std::size_t left = directory.BlockEnd - directory.BlockStart;
    std::memmove(directory.Block.data(), directory.Block.data() + directory.BlockStart, left);
    const int64_t wanted = std::min<int64_t>(static_cast<int64_t>(BlockSize), directory.End - directory.Position);
    directory.BlockStart = 0;
    directory.BlockEnd = left + ReadAt(directory.Descriptor, directory.Block.data() + left,
                                       static_cast<std::size_t>(wanted < 0 ? 0 : wanted), directory.Position);
    directory.Position += static_cast<int64_t>(directory.BlockEnd - left);
  }
  const uint8_t* header = directory.Block.data() + directory.BlockStart;
  // The length is tested first, so that stale bytes in Block are not taken for a header when
  // Entries exceeds the headers present.
  if (directory.BlockEnd - directory.BlockStart < zipdir::CentralHeaderSize ||
      Le32At(header, 0) != zipdir::CentralSignature)
    Refuse("no central header");
  Entry entry;
  entry.VersionMadeBy = Le16At(header, 4);
  entry.VersionNeeded = Le16At(header, 6);
  entry.Flags = Le16At(header, 8);
  entry.Method = Le16At(header, 10);
  entry.Time = Le16At(header, 12);
  entry.Date = Le16At(header, 14);
  entry.Crc32 = Le32At(header, 16);
  entry.CompressedSize = Le32At(header, 20);
  entry.UncompressedSize = Le32At(header, 24);
  const uint16_t nameLength = Le16At(header, 28), extraLength = Le16At(header, 30), commentLength = Le16At(header, 32);
  entry.DiskStart = Le16At(header, 34);
  entry.InternalAttr = Le16At(header, 36);
  entry.ExternalAttr = Le32At(header, 38);
  entry.LocalHeaderOffset = Le32At(header, 42);
  // With both lengths zero the next header starts right after the name, as the step of BlockStart
  // below assumes.
  if (extraLength != 0 || commentLength != 0) Refuse("an entry with an extra field or a comment");
  if (entry.CompressedSize == zipdir::Saturated32 || entry.UncompressedSize == zipdir::Saturated32 ||
      entry.LocalHeaderOffset == zipdir::Saturated32)
    Refuse("a saturated size or offset");
  if (directory.BlockEnd - directory.BlockStart < zipdir::CentralHeaderSize + nameLength) Refuse("a name cut short");
  entry.Name = std::string_view(reinterpret_cast<const char*>(header + zipdir::CentralHeaderSize), nameLength);
  for (const char byte : entry.Name)
    if (byte < 0x20 || byte > 0x7E) Refuse("a name that is not printable ASCII");
  directory.BlockStart += zipdir::CentralHeaderSize + nameLength;
  return entry;
}

void WriteOut(Output& output) {
  std::size_t done = 0;
  while (done < output.Used) {
    // write may take only a part; zero is refused too, as the loop would otherwise make no
    // progress.
    const ssize_t written = write(STDOUT_FILENO, output.Buffer.data() + done, output.Used - done);
    if (written <= 0) Refuse("write failed");
    done += static_cast<std::size_t>(written);
  }
  output.Used = 0;
}

}  // namespace bound
