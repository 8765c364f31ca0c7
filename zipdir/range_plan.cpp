// Planning the requests for a list of wanted ranges: split, sort, merge with
// neighbours, group into requests, each bounded in bytes, ranges and header
// length.
#include "zipdir/range_plan.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace zipdir {

namespace {

int64_t EndOf(const WantedRange& piece) { return piece.Offset + static_cast<int64_t>(piece.Length); }

// The wanted ranges as pieces of at most requestBytes each, sorted by offset.
std::vector<WantedRange> PiecesOf(std::span<const WantedRange> wanted, int64_t requestBytes) {
  std::vector<WantedRange> pieces;
  pieces.reserve(wanted.size());
  const auto most = static_cast<std::size_t>(requestBytes);
  for (const WantedRange& range : wanted) {
    for (std::size_t done = 0; done < range.Length; done += most) {
      const std::size_t length = std::min(most, range.Length - done);
      pieces.push_back({range.Offset + static_cast<int64_t>(done), length, range.Destination + done});
    }
  }
  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const WantedRange& a, const WantedRange& b) { return a.Offset < b.Offset; });
  return pieces;
}

// The length of "first-last," for a span in a Range header.
std::size_t HeaderLengthOf(const ByteSpan& span) {
  return std::to_string(span.Offset).size() + std::to_string(span.Offset + span.Length - 1).size() + 2;
}

}  // namespace

RangePlan PlanRanges(std::span<const WantedRange> wanted, const RangePlanLimits& limits) {
  RangePlan plan;
  plan.Pieces = PiecesOf(wanted, limits.RequestBytes);
  // A piece joins the span before it when the gap between them is below
  // MergeGap (touching and overlapping pieces always do) and the span stays
  // within a request's bytes.
  const int64_t gap = std::max<int64_t>(limits.MergeGap, 1);
  for (std::size_t i = 0; i < plan.Pieces.size(); ++i) {
    const WantedRange& piece = plan.Pieces[i];
    if (!plan.Spans.empty()) {
      PlannedSpan& last = plan.Spans.back();
      const int64_t end = last.Span.Offset + last.Span.Length;
      const int64_t merged = std::max(end, EndOf(piece)) - last.Span.Offset;
      if (piece.Offset - end < gap && merged <= limits.RequestBytes) {
        last.Span.Length = merged;
        last.EndPiece = i + 1;
        continue;
      }
    }
    plan.Spans.push_back({{piece.Offset, static_cast<int64_t>(piece.Length)}, i, i + 1});
  }
  // Spans join the request before them while it stays within the bytes, the
  // ranges and the header length of one request.
  int64_t bytes = 0;
  std::size_t ranges = 0;
  std::size_t header = 0;
  for (std::size_t i = 0; i < plan.Spans.size(); ++i) {
    const ByteSpan& span = plan.Spans[i].Span;
    const std::size_t length = HeaderLengthOf(span);
    if (plan.RequestStarts.empty() || ranges == limits.RangesPerRequest || bytes + span.Length > limits.RequestBytes ||
        header + length > MaxRangeHeaderLength) {
      plan.RequestStarts.push_back(i);
      bytes = ranges = header = 0;
    }
    bytes += span.Length;
    ++ranges;
    header += length;
  }
  return plan;
}

std::span<const PlannedSpan> RequestSpans(const RangePlan& plan, std::size_t index) {
  const std::size_t first = plan.RequestStarts[index];
  const std::size_t end = index + 1 < plan.RequestStarts.size() ? plan.RequestStarts[index + 1] : plan.Spans.size();
  return std::span<const PlannedSpan>(plan.Spans).subspan(first, end - first);
}

void DeliverSpan(const RangePlan& plan, const PlannedSpan& span, const uint8_t* data) {
  for (std::size_t i = span.FirstPiece; i < span.EndPiece; ++i) {
    const WantedRange& piece = plan.Pieces[i];
    if (piece.Destination == data + (piece.Offset - span.Span.Offset)) continue;  // fetched in place
    std::memmove(piece.Destination, data + (piece.Offset - span.Span.Offset), piece.Length);
  }
}

}  // namespace zipdir
