/*
 * Builds lists of byte ranges, from central headers still in the directory's window or from entry
 * records already collected, and hands each list to the local source's Prefetch in one call. No
 * finding is made here, and HintedWindow is the one field of the state it assigns.
 */
#include "checks/read_hints.h"

#include <algorithm>
#include <vector>

#include "zipdir/byte_order.h"
#include "zipdir/format.h"

namespace checks {

namespace {

// A local header's fixed part and name, with room for an extra field of
// usual length: one longer costs a read of its own.
constexpr int64_t LocalExtraRoom = 64;

}  // namespace

void HintLocalHeadersOfWindow(CheckState& state, int64_t position) {
  const ByteWindow& window = state.Central;
  // A position before the window would wrap to a huge index in the unsigned cast below.
  if (!window.Buffer || window.Start == state.HintedWindow || position < window.Start) return;
  state.HintedWindow = window.Start;
  const uint8_t* bytes = window.Buffer.get();
  const int64_t bytesBefore = state.Opened.Location.BytesBeforeArchive;
  std::vector<zipdir::SourceRange> ranges;
  auto at = static_cast<std::size_t>(position - window.Start);
  // The length test comes first, so a header whose fixed part the window cuts off ends the loop
  // unread.
  while (at + zipdir::CentralHeaderSize <= window.Length &&
         zipdir::Le32At(bytes, at) == zipdir::CentralSignature) {
    const uint16_t nameLength = zipdir::Le16At(bytes, at + 28);
    const std::size_t length = zipdir::CentralHeaderSize + nameLength + zipdir::Le16At(bytes, at + 30) +
                               zipdir::Le16At(bytes, at + 32);
    const uint32_t offset = zipdir::Le32At(bytes, at + 42);
    // A saturated offset stands in the Zip64 block: that header is read alone.
    if (offset != zipdir::Saturated32) {
      // With offset 1000, 200 bytes before the archive and a 10-byte name, this asks for 30 + 10 +
      // 64 = 104 bytes at 1200.
      ranges.push_back({static_cast<int64_t>(offset) + bytesBefore,
                        static_cast<int64_t>(zipdir::LocalHeaderSize) + nameLength + LocalExtraRoom});
    }
    at += length;
  }
  if (!ranges.empty()) state.Local.Source->Prefetch(ranges);
}

void HintWaitingLocalHeaders(CheckState& state, std::size_t first, std::size_t count) {
  std::vector<zipdir::SourceRange> ranges;
  const std::size_t end = std::min(state.Entries.size(), first + count);
  for (std::size_t at = first; at < end; ++at) {
    const EntryCheckRecord& record = state.Entries[at];
    if (record.Local != LocalHeaderState::Waiting || record.LocalOffset > static_cast<uint64_t>(INT64_MAX)) continue;
    // LocalOffset is used without adding BytesBeforeArchive, and a fixed 256 replaces the name's
    // length: 350 bytes per header.
    ranges.push_back({static_cast<int64_t>(record.LocalOffset),
                      static_cast<int64_t>(zipdir::LocalHeaderSize) + 256 + LocalExtraRoom});
  }
  if (!ranges.empty()) state.Local.Source->Prefetch(ranges);
}

}  // namespace checks
