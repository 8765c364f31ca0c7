#include "zipdir/byte_window.h"

#include <unistd.h>

#include <cerrno>

#include "zipdir/check_state.h"
#include "zipdir/io_stop.h"
#include "zipdir/records.h"

namespace zipdir {

std::string_view WindowBytes(ByteWindow& window, const FileHandle& file, int64_t position, std::size_t count,
                             const char* operation) {
  if (position < 0) return {};
  const auto* base = reinterpret_cast<const char*>(window.Buffer.data());
  if (position >= window.Start && static_cast<uint64_t>(position - window.Start) + count <= window.Length) {
    return std::string_view(base + (position - window.Start), count);
  }
  WatchChecks();
  if (window.Buffer.empty()) window.Buffer.resize(ByteWindowSize);
  // A request just after the window reads what is asked and what follows it,
  // up to 64 KiB: enough that a dense archive costs few reads. One elsewhere
  // (backwards, or far ahead: the local header of a large entry, a directory
  // read in another order than its own) reads 4 KiB, so that headers in a
  // hostile order cost a small read each, not a whole window.
  const int64_t windowEnd = window.Start + static_cast<int64_t>(window.Length);
  const bool following = position >= window.Start && position <= windowEnd + static_cast<int64_t>(RefillSize);
  const std::size_t least = following ? RefillSize : SmallRefillSize;
  const std::size_t fill = count > least ? count : least;
  window.Start = position;
  window.Length = 0;
  while (window.Length < fill) {
    const ssize_t got = pread(file.Descriptor, window.Buffer.data() + window.Length, fill - window.Length,
                              position + static_cast<int64_t>(window.Length));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RaiseIoStop(errno, operation);
    if (got == 0) break;
    window.Length += static_cast<std::size_t>(got);
  }
  base = reinterpret_cast<const char*>(window.Buffer.data());
  return std::string_view(base, count < window.Length ? count : window.Length);
}

bool SignatureAt(ByteWindow& window, const FileHandle& file, int64_t position, uint32_t signature,
                 const char* operation) {
  const std::string_view bytes = WindowBytes(window, file, position, 4, operation);
  return bytes.size() == 4 && Le32At(reinterpret_cast<const uint8_t*>(bytes.data()), 0) == signature;
}

}  // namespace zipdir
