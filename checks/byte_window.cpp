#include "checks/byte_window.h"

#include "zipdir/byte_order.h"
#include "zipdir/io_stop.h"

namespace checks {

std::string_view WindowBytes(ByteWindow& window, int64_t position, std::size_t count) {
  if (position < 0) return {};
  const auto* base = reinterpret_cast<const char*>(window.Buffer.get());
  if (position >= window.Start && static_cast<uint64_t>(position - window.Start) + count <= window.Length) {
    return std::string_view(base + (position - window.Start), count);
  }
  WatchChecks(*window.Watcher);
  if (!window.Buffer) window.Buffer.reset(new uint8_t[ByteWindowSize]);
  // A request just after the window reads what is asked and what follows it,
  // up to 64 KiB: enough that a dense archive costs few reads. One elsewhere
  // (backwards, or far ahead: the local header of a large entry, a directory
  // read in another order than its own) reads 4 KiB, so that headers in a
  // hostile order cost a small read each, not a whole window.
  // A source whose every read costs a round trip is asked for no more than
  // the request: it keeps what it fetched, and what the checks will read is
  // hinted to it beforehand.
  const int64_t windowEnd = window.Start + static_cast<int64_t>(window.Length);
  const bool following = position >= window.Start && position <= windowEnd + static_cast<int64_t>(RefillSize);
  const std::size_t least = window.Source->WantsGatheredReads() ? 0 : following ? RefillSize : SmallRefillSize;
  const std::size_t fill = count > least ? count : least;
  window.Start = position;
  window.Length = 0;
  const zipdir::CountedRead read = window.Source->ReadAt(position, window.Buffer.get(), fill);
  if (read.Error != 0) zipdir::RaiseIoStop(read.Error, CheckOperation);
  window.Length = read.Count;
  base = reinterpret_cast<const char*>(window.Buffer.get());
  return std::string_view(base, count < window.Length ? count : window.Length);
}

bool SignatureAt(ByteWindow& window, int64_t position, uint32_t signature) {
  const std::string_view bytes = WindowBytes(window, position, 4);
  return bytes.size() == 4 && zipdir::Le32At(zipdir::BytesOf(bytes), 0) == signature;
}

}  // namespace checks
