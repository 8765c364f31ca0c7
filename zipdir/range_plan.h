// The requests that fetch a list of wanted byte ranges of a remote file: the
// ranges sorted, neighbours closer than a gap merged into one span (a request
// costs a round trip, a few kilobytes of gap cost less), and spans grouped
// into requests for several ranges at once where the server serves them.
// Every request asks for at most MaxRequestBytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zipdir/byte_ranges.h"

namespace zipdir {

// A range the caller wants, and where its bytes go.
struct WantedRange {
  int64_t Offset = 0;
  std::size_t Length = 0;
  uint8_t* Destination = nullptr;
};

// The most bytes one request asks for, and so the most one answer brings.
inline constexpr int64_t MaxRequestBytes = 16 * 1024 * 1024;
// The most ranges one request names: what common servers serve in one
// request (Apache's MaxRanges is 200).
inline constexpr std::size_t MaxRangesPerRequest = 200;
// The longest Range header a request sends: servers refuse a header line
// past 8 KiB.
inline constexpr std::size_t MaxRangeHeaderLength = 6000;

struct RangePlanLimits {
  int64_t MergeGap = 0;                             // neighbours closer than this become one span
  int64_t RequestBytes = MaxRequestBytes;           // the most bytes of one request
  std::size_t RangesPerRequest = MaxRangesPerRequest;  // 1: one request per span
};

// One span of a request, and the pieces it covers: Pieces[FirstPiece] up to
// Pieces[EndPiece], each whole.
struct PlannedSpan {
  ByteSpan Span;
  std::size_t FirstPiece = 0;
  std::size_t EndPiece = 0;
};

struct RangePlan {
  // The wanted ranges, those longer than a request split into pieces that fit
  // one, sorted by offset; none is empty.
  std::vector<WantedRange> Pieces;
  std::vector<PlannedSpan> Spans;  // sorted by offset
  // Request i asks for Spans[RequestStarts[i]] up to Spans[RequestStarts[i + 1]]
  // (or the last span); one entry per request.
  std::vector<std::size_t> RequestStarts;
};

// Plans the requests for the wanted ranges; empty ones are left out.
RangePlan PlanRanges(std::span<const WantedRange> wanted, const RangePlanLimits& limits);

// The spans of request index of the plan.
std::span<const PlannedSpan> RequestSpans(const RangePlan& plan, std::size_t index);

// Copies the bytes of a span, as fetched (span.Span.Length bytes at data),
// into the destinations of the pieces it covers.
void DeliverSpan(const RangePlan& plan, const PlannedSpan& span, const uint8_t* data);

}  // namespace zipdir
