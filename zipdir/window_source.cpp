// The window's reads, holes, hints and sizes: the outer source's, moved by
// the window's start and cut at its end.
#include "zipdir/window_source.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace zipdir {

int64_t WindowSource::Size(const char*) { return Length; }

CountedRead WindowSource::ReadAt(int64_t position, void* buffer, std::size_t count) {
  if (position < 0) return {0, EINVAL};
  if (position >= Length) return {0, 0};
  // Position lies below Length here, so the difference is positive and the unsigned cast keeps its
  // value. The narrowing to size_t is reached only when left is at most count, so it cannot lose
  // bits.
  const auto left = static_cast<uint64_t>(Length - position);
  return Outer->ReadAt(Start + position, buffer, count < left ? count : static_cast<std::size_t>(left));
}

int64_t WindowSource::DataStartFrom(int64_t position, int64_t end) {
  if (position < 0 || position >= end) return position;
  end = std::min(end, Length);
  if (position >= end) return position;
  // The outer source answers in its own positions. With Start 100 and Length 50, a search from 10
  // to 80 asks it about 110 to 150, and an answer of 130 comes back as 30.
  return std::clamp<int64_t>(Outer->DataStartFrom(Start + position, Start + end) - Start, position, end);
}

int64_t WindowSource::DataEndBefore(int64_t end) {
  if (end <= 0) return end;
  end = std::min(end, Length);
  // An outer answer before the window would turn negative: with Start 100, an answer of 60 gives
  // -40, which becomes 0.
  return std::clamp<int64_t>(Outer->DataEndBefore(Start + end) - Start, 0, end);
}

void WindowSource::Reopen(const char* operation) { Outer->Reopen(operation); }

void WindowSource::Prefetch(std::span<const SourceRange> ranges) {
  std::vector<SourceRange> moved;
  moved.reserve(ranges.size());
  for (const SourceRange& range : ranges) {
    if (range.Offset < 0 || range.Offset >= Length || range.Length <= 0) continue;
    // With Length 50, a range of 20 bytes at 40 keeps 10. Subtracting the offset avoids a sum that
    // could overflow.
    moved.push_back({Start + range.Offset, std::min(range.Length, Length - range.Offset)});
  }
  if (!moved.empty()) Outer->Prefetch(moved);
}

std::size_t WindowSource::ReadAheadSize() const { return Outer->ReadAheadSize(); }

std::size_t WindowSource::NextScanBlock(int64_t examined) const { return Outer->NextScanBlock(examined); }

bool WindowSource::WantsGatheredReads() const { return Outer->WantsGatheredReads(); }

std::shared_ptr<WindowSource> WindowOver(std::shared_ptr<ByteSource> outer, int64_t start, int64_t length,
                                         const char* operation) {
  auto window = std::make_shared<WindowSource>();
  const int64_t size = outer->Size(operation);
  window->Start = std::clamp<int64_t>(start, 0, size);
  // Start is clamped first, so this upper bound is never below 0 for a size of 0 or more. Size
  // 100, start 80 and length 50 leave 20 bytes.
  window->Length = std::clamp<int64_t>(length, 0, size - window->Start);
  window->Outer = std::move(outer);
  return window;
}

}  // namespace zipdir
