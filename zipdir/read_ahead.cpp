// The read-ahead buffer over a byte source.
#include "zipdir/read_ahead.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "zipdir/io_stop.h"

namespace zipdir {

namespace {

// Gives the reader its buffer, allocated once and not cleared: only the bytes
// read into it are ever looked at. Without one, when the memory is not there,
// reads go to the source directly: slower, but with the same outcome.
bool HasBuffer(ReadAhead& reader, const ByteSource& source) {
  if (reader.Capacity == 0) {
    const std::size_t size = source.ReadAheadSize();
    reader.Bytes.reset(new (std::nothrow) uint8_t[size]);
    if (reader.Bytes) reader.Capacity = size;
  }
  return reader.Capacity > 0;
}

// Refills the buffer with the bytes that begin at the position. Returns 0 or
// the source's error number.
int Refill(ReadAhead& reader, ByteSource& source) {
  reader.Start = reader.Position;
  reader.Length = 0;
  const CountedRead result = source.ReadAt(reader.Position, reader.Bytes.get(), reader.Capacity);
  reader.Length = result.Count;
  return result.Error;
}

// The buffered bytes at the position, or 0 when it lies outside the buffered span.
std::size_t BufferedAtPosition(const ReadAhead& reader) {
  if (reader.Position < reader.Start) return 0;
  const int64_t offset = reader.Position - reader.Start;
  if (offset >= static_cast<int64_t>(reader.Length)) return 0;
  return reader.Length - static_cast<std::size_t>(offset);
}

}  // namespace

void ResetReadAhead(ReadAhead& reader) {
  reader.Position = 0;
  reader.Start = 0;
  reader.Length = 0;
}

void SeekTo(ReadAhead& reader, int64_t position, const char* operation) {
  if (position < 0) RaiseIoStop(EINVAL, operation);
  reader.Position = position;
}

CountedRead ReadFromSource(ReadAhead& reader, ByteSource& source, void* buffer, std::size_t count) {
  auto* target = static_cast<uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    std::size_t buffered = BufferedAtPosition(reader);
    const std::size_t wanted = count - done;
    if (buffered == 0 && (wanted >= source.ReadAheadSize() || !HasBuffer(reader, source))) {
      // A read as large as the buffer gains nothing from it, and without a
      // buffer every read goes to the source.
      const CountedRead direct = source.ReadAt(reader.Position, target + done, wanted);
      done += direct.Count;
      reader.Position += static_cast<int64_t>(direct.Count);
      return {done, direct.Error};
    }
    if (buffered == 0) {
      if (const int error = Refill(reader, source); error != 0) {
        reader.Length = 0;
        return {done, error};
      }
      buffered = BufferedAtPosition(reader);
      if (buffered == 0) break;  // the end of the source
    }
    const std::size_t step = buffered < wanted ? buffered : wanted;
    std::memcpy(target + done, reader.Bytes.get() + static_cast<std::size_t>(reader.Position - reader.Start), step);
    done += step;
    reader.Position += static_cast<int64_t>(step);
  }
  return {done, 0};
}

void ReadComplete(ReadAhead& reader, ByteSource& source, void* buffer, std::size_t count, const char* operation) {
  const CountedRead result = ReadCounted(reader, source, buffer, count);
  if (result.Error != 0) RaiseIoStop(result.Error, operation);
  if (result.Count < count) RaiseProgramStop(ShortReadError, operation);
}

}  // namespace zipdir
