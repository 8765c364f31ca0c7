// The lower bound's end record, directory blocks and output.
#include "bound_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bound {

namespace {

constexpr std::size_t BlockSize = 256 * 1024;

uint16_t Le16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
uint32_t Le32(const uint8_t* at) { return Le16(at) | static_cast<uint32_t>(Le16(at + 2)) << 16; }
uint64_t Le64(const uint8_t* at) { return Le32(at) | static_cast<uint64_t>(Le32(at + 4)) << 32; }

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

void Refuse(const char* message) {
  std::fprintf(stderr, "bound: %s\n", message);
  std::exit(2);
}

Directory OpenDirectory(const char* path) {
  Directory directory;
  directory.Descriptor = open(path, O_RDONLY);
  if (directory.Descriptor < 0) Refuse("cannot open the archive");
  const int64_t size = lseek(directory.Descriptor, 0, SEEK_END);
  const int64_t tailStart = size > 65536 + 22 ? size - 65536 - 22 : 0;
  std::vector<uint8_t> tail(static_cast<std::size_t>(size - tailStart));
  ReadAt(directory.Descriptor, tail.data(), tail.size(), tailStart);
  int64_t at = static_cast<int64_t>(tail.size()) - 22;
  while (at >= 0 && Le32(tail.data() + at) != 0x06054B50) --at;
  if (at < 0) Refuse("no end record in the last 64 KiB");
  const uint8_t* end = tail.data() + at;
  const int64_t endPosition = tailStart + at;
  uint64_t entries = Le16(end + 10), centralSize = Le32(end + 12), centralOffset = Le32(end + 16);
  int64_t directoryEnd = endPosition;
  if (entries == 0xFFFF || centralSize == 0xFFFFFFFF || centralOffset == 0xFFFFFFFF) {
    uint8_t locator[20], record[56];
    if (endPosition < 20 || ReadAt(directory.Descriptor, locator, 20, endPosition - 20) != 20 ||
        Le32(locator) != 0x07064B50)
      Refuse("a saturated end record without a Zip64 locator");
    directoryEnd = static_cast<int64_t>(Le64(locator + 8));
    if (ReadAt(directory.Descriptor, record, 56, directoryEnd) != 56 || Le32(record) != 0x06064B50)
      Refuse("no Zip64 end record where the locator points");
    entries = Le64(record + 32);
    centralSize = Le64(record + 40);
    centralOffset = Le64(record + 48);
  }
  if (static_cast<int64_t>(centralOffset + centralSize) != directoryEnd) Refuse("data before the archive");
  directory.Entries = entries;
  directory.Position = static_cast<int64_t>(centralOffset);
  directory.End = directoryEnd;
  directory.Block.resize(2 * BlockSize);
  return directory;
}

Entry NextEntry(Directory& directory) {
  if (directory.BlockEnd - directory.BlockStart < 46 + 65535) {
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
  if (directory.BlockEnd - directory.BlockStart < 46 || Le32(header) != 0x02014B50) Refuse("no central header");
  Entry entry;
  entry.VersionMadeBy = Le16(header + 4);
  entry.VersionNeeded = Le16(header + 6);
  entry.Flags = Le16(header + 8);
  entry.Method = Le16(header + 10);
  entry.Time = Le16(header + 12);
  entry.Date = Le16(header + 14);
  entry.Crc32 = Le32(header + 16);
  entry.CompressedSize = Le32(header + 20);
  entry.UncompressedSize = Le32(header + 24);
  const uint16_t nameLength = Le16(header + 28), extraLength = Le16(header + 30), commentLength = Le16(header + 32);
  entry.DiskStart = Le16(header + 34);
  entry.InternalAttr = Le16(header + 36);
  entry.ExternalAttr = Le32(header + 38);
  entry.LocalHeaderOffset = Le32(header + 42);
  if (extraLength != 0 || commentLength != 0) Refuse("an entry with an extra field or a comment");
  if (entry.CompressedSize == 0xFFFFFFFF || entry.UncompressedSize == 0xFFFFFFFF ||
      entry.LocalHeaderOffset == 0xFFFFFFFF)
    Refuse("a saturated size or offset");
  if (directory.BlockEnd - directory.BlockStart < 46u + nameLength) Refuse("a name cut short");
  entry.Name = std::string_view(reinterpret_cast<const char*>(header + 46), nameLength);
  for (const char byte : entry.Name)
    if (byte < 0x20 || byte > 0x7E) Refuse("a name that is not printable ASCII");
  directory.BlockStart += 46u + nameLength;
  return entry;
}

void WriteOut(Output& output) {
  std::size_t done = 0;
  while (done < output.Used) {
    const ssize_t written = write(STDOUT_FILENO, output.Buffer.data() + done, output.Used - done);
    if (written <= 0) Refuse("write failed");
    done += static_cast<std::size_t>(written);
  }
  output.Used = 0;
}

}  // namespace bound
