// The lower bound's reading of a central directory: the end record found in
// the last 64 KiB + 22 bytes of the file (the Zip64 end record through its
// locator when the classic one is saturated), then the directory read from the
// page cache in large blocks and its central headers handed out one by one.
// It knows only the archives the comparison makes (every entry plain: no data
// before the archive, no extra field, no comment, no saturated field, printable
// ASCII names) and stops with a message on anything else, so that what it
// measures is the least work that gives the viewers' output for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace bound {

// One central header's fields as stored, and its name.
struct Entry {
  uint16_t VersionMadeBy;
  uint16_t VersionNeeded;
  uint16_t Flags;
  uint16_t Method;
  uint16_t Time;
  uint16_t Date;
  uint32_t Crc32;
  uint32_t CompressedSize;
  uint32_t UncompressedSize;
  uint16_t DiskStart;
  uint16_t InternalAttr;
  uint32_t ExternalAttr;
  uint32_t LocalHeaderOffset;
  std::string_view Name;
};

struct Directory {
  int Descriptor = -1;
  uint64_t Entries = 0;
  int64_t Position = 0;  // of the next central header
  int64_t End = 0;       // of the directory
  std::vector<uint8_t> Block;
  std::size_t BlockStart = 0;  // the next header's offset in Block
  std::size_t BlockEnd = 0;    // the bytes of Block read
};

// Opens path and finds its directory; stops the program with status 2 and a
// message on anything it does not know.
Directory OpenDirectory(const char* path);
// The next entry; its name stays valid until the next call.
Entry NextEntry(Directory& directory);

// Stops the program with status 2 and message on standard error.
[[noreturn]] void Refuse(const char* message);

// Appends bytes to the output buffer; WriteOut writes it to standard output
// once it holds Flush bytes, and at the end (Finish).
struct Output {
  static constexpr std::size_t Flush = 256 * 1024;
  std::vector<char> Buffer = std::vector<char>(Flush + 64 * 1024);
  std::size_t Used = 0;
};
void WriteOut(Output& output);
inline void FlushIfFull(Output& output) {
  if (output.Used >= Output::Flush) WriteOut(output);
}

}  // namespace bound
