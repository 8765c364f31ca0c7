// A window of another byte source: the bytes [Start, Start + Length) of the
// outer source, as a source of its own whose position 0 is the outer's Start.
// A stored member of an archive is read in place this way, as the archive it
// holds: every position the reader sees is the member's own, and the outer
// source, a local file or a server's, does the reading.
#pragma once

#include <cstdint>
#include <memory>

#include "zipdir/byte_source.h"

namespace zipdir {

struct WindowSource final : ByteSource {
  int64_t Size(const char* operation) override;
  CountedRead ReadAt(int64_t position, void* buffer, std::size_t count) override;
  int64_t DataStartFrom(int64_t position, int64_t end) override;
  int64_t DataEndBefore(int64_t end) override;
  void Reopen(const char* operation) override;
  void Prefetch(std::span<const SourceRange> ranges) override;
  std::size_t ReadAheadSize() const override;
  std::size_t NextScanBlock(int64_t examined) const override;
  bool WantsGatheredReads() const override;

  std::shared_ptr<ByteSource> Outer;
  int64_t Start = 0;
  int64_t Length = 0;
};

// The window of length bytes at start of outer, cut where outer's size ends
// it. The I/O stop, under operation, when outer's size cannot be had.
std::shared_ptr<WindowSource> WindowOver(std::shared_ptr<ByteSource> outer, int64_t start, int64_t length,
                                         const char* operation);

}  // namespace zipdir
