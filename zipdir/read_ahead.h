// The walk's reads over a byte source: a logical position and a read-ahead
// buffer that holds one span of the source, so that the many small reads of
// a directory walk, and its short forward seeks, cost one read of the source
// per span. Seeks cost nothing, and a read inside the buffered span reads
// nothing from the source.
//
// ReadCounted never raises the I/O stop; SeekTo and ReadComplete raise it
// under the name of the reader operation that called them (their operation
// argument), never under their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "zipdir/byte_source.h"

namespace zipdir {

struct ReadAhead {
  int64_t Position = 0;             // the logical position
  std::unique_ptr<uint8_t[]> Bytes;  // the buffered bytes of the source ...
  std::size_t Capacity = 0;         // ... room for this many (0 until the first read) ...
  int64_t Start = 0;                // ... starting at this position ...
  std::size_t Length = 0;           // ... and this many of them valid
};

// Back at position 0 with nothing buffered, as after the source is opened anew.
void ResetReadAhead(ReadAhead& reader);

// A negative position is the I/O stop (EINVAL); a position past the end is fine.
void SeekTo(ReadAhead& reader, int64_t position, const char* operation);

// Up to count bytes at the position, which moves past them. A read at least
// as large as the source's ReadAheadSize bypasses the buffer, and so does
// every read when no buffer can be had.
CountedRead ReadFromSource(ReadAhead& reader, ByteSource& source, void* buffer, std::size_t count);

// The same; a read the buffer holds whole, as most of a walk's are, costs a
// copy and no call.
inline CountedRead ReadCounted(ReadAhead& reader, ByteSource& source, void* buffer, std::size_t count) {
  const int64_t offset = reader.Position - reader.Start;
  if (count > 0 && offset >= 0 && static_cast<uint64_t>(offset) + count <= reader.Length) {
    std::memcpy(buffer, reader.Bytes.get() + offset, count);
    reader.Position += static_cast<int64_t>(count);
    return {count, 0};
  }
  return ReadFromSource(reader, source, buffer, count);
}

// A read that must be complete: fewer bytes than count is the I/O stop with
// error 100, a failed read the I/O stop with the source's number.
void ReadComplete(ReadAhead& reader, ByteSource& source, void* buffer, std::size_t count, const char* operation);

}  // namespace zipdir
