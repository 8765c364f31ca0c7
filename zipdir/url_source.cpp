// A server's file read by byte ranges: the bytes kept, the gaps of a read
// fetched with the hinted ranges after them, and what is kept let go, least
// recently read first, beyond its bound.
#include "zipdir/url_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "zipdir/io_stop.h"

namespace zipdir {

namespace {

using Hold = std::lock_guard<std::mutex>;

int64_t EndOf(const ByteSpan& span) { return span.Offset + span.Length; }
int64_t EndOf(const SourceRange& range) { return range.Offset + range.Length; }

// The runs of [first, end) that no kept span holds, in rising order.
std::vector<ByteSpan> Uncovered(const UrlSource& source, int64_t first, int64_t end) {
  std::vector<ByteSpan> gaps;
  int64_t at = first;
  auto span = source.KeptSpans.upper_bound(at);
  if (span != source.KeptSpans.begin()) {
    const auto before = std::prev(span);
    if (before->first + before->second.Length > at) at = before->first + before->second.Length;
  }
  while (at < end) {
    const int64_t next = span == source.KeptSpans.end() ? end : std::min(end, span->first);
    if (next > at) gaps.push_back({at, next - at});
    if (span == source.KeptSpans.end()) break;
    at = std::max(at, span->first + span->second.Length);
    ++span;
  }
  return gaps;
}

// Takes from the hints the runs that begin at or after start, in rising
// order, up to budget bytes: what is taken leaves the hints, the rest of a
// hint cut by the budget stays, and so does the part of a hint before start.
std::vector<ByteSpan> TakeHints(UrlSource& source, int64_t start, int64_t budget) {
  std::vector<ByteSpan> taken;
  std::vector<SourceRange>& hints = source.Hints;
  auto first = std::upper_bound(hints.begin(), hints.end(), start,
                                [](int64_t at, const SourceRange& hint) { return at < EndOf(hint); });
  std::vector<SourceRange> kept(hints.begin(), first);
  auto hint = first;
  for (; hint != hints.end() && budget > 0; ++hint) {
    const int64_t from = std::max(hint->Offset, start);
    if (from > hint->Offset) kept.push_back({hint->Offset, from - hint->Offset});
    const int64_t length = std::min(EndOf(*hint) - from, budget);
    taken.push_back({from, length});
    budget -= length;
    if (from + length < EndOf(*hint)) kept.push_back({from + length, EndOf(*hint) - from - length});
  }
  kept.insert(kept.end(), hint, hints.end());
  hints.swap(kept);
  return taken;
}

// What a read that lacks the gaps fetches: each gap, at least MinimumFetch
// bytes of it, and the hinted runs from the first gap on; merged, and less
// what is kept already.
std::vector<ByteSpan> PlanFetch(UrlSource& source, const std::vector<ByteSpan>& gaps) {
  const int64_t size = source.Http.Size;
  std::vector<ByteSpan> wanted;
  int64_t budget = BatchBytes;
  for (const ByteSpan& gap : gaps) {
    const int64_t end = std::max(EndOf(gap), std::min(size, gap.Offset + MinimumFetch));
    wanted.push_back({gap.Offset, end - gap.Offset});
    budget -= gap.Length;
  }
  for (const ByteSpan& hinted : TakeHints(source, gaps.front().Offset, std::max<int64_t>(budget, 0))) {
    wanted.push_back(hinted);
  }
  std::sort(wanted.begin(), wanted.end(), [](const ByteSpan& a, const ByteSpan& b) { return a.Offset < b.Offset; });
  std::vector<ByteSpan> pieces;
  int64_t reached = 0;
  for (const ByteSpan& run : wanted) {
    const int64_t from = std::max(run.Offset, reached);
    if (EndOf(run) <= from) continue;
    for (const ByteSpan& piece : Uncovered(source, from, EndOf(run))) pieces.push_back(piece);
    reached = EndOf(run);
  }
  return pieces;
}

// Keeps a batch: its bytes under their spans.
void KeepBatch(UrlSource& source, FetchedBatch batch, const std::vector<ByteSpan>& pieces) {
  const uint64_t id = source.NextBatch++;
  const uint8_t* data = batch.Bytes.data();
  for (const ByteSpan& piece : pieces) {
    source.KeptSpans[piece.Offset] = KeptSpan{piece.Length, data, id};
    batch.Offsets.push_back(piece.Offset);
    data += piece.Length;
  }
  if (!batch.Pinned) source.KeptLength += batch.Bytes.size();
  batch.LastUse = ++source.Uses;
  source.Batches.emplace(id, std::move(batch));
}

// Fetches the pieces in one plan of requests, into one batch.
HttpOutcome FetchPieces(UrlSource& source, const std::vector<ByteSpan>& pieces) {
  std::size_t total = 0;
  for (const ByteSpan& piece : pieces) total += static_cast<std::size_t>(piece.Length);
  FetchedBatch batch;
  try {
    batch.Bytes.resize(total);
  } catch (const std::bad_alloc&) {
    return {HttpError::TransferFailed, 0, std::string(HttpErrorText(HttpError::TransferFailed)) + ": out of memory"};
  }
  std::vector<WantedRange> ranges;
  uint8_t* destination = batch.Bytes.data();
  for (const ByteSpan& piece : pieces) {
    ranges.push_back({piece.Offset, static_cast<std::size_t>(piece.Length), destination});
    destination += piece.Length;
  }
  HttpOutcome outcome = FetchRanges(source.Http, ranges);
  if (outcome.Error == HttpError::None) KeepBatch(source, std::move(batch), pieces);
  return outcome;
}

// Copies count kept bytes at position, which are all kept, into buffer.
void CopyKept(UrlSource& source, int64_t position, uint8_t* buffer, std::size_t count) {
  const int64_t end = position + static_cast<int64_t>(count);
  auto span = std::prev(source.KeptSpans.upper_bound(position));
  for (int64_t at = position; at < end; ++span) {
    const int64_t spanEnd = span->first + span->second.Length;
    const int64_t length = std::min(end, spanEnd) - at;
    std::memcpy(buffer + (at - position), span->second.Data + (at - span->first), static_cast<std::size_t>(length));
    source.Batches.at(span->second.Batch).LastUse = ++source.Uses;
    at += length;
  }
}

// Lets go of the batches least recently read while more than KeptBytes are kept.
void Trim(UrlSource& source) {
  while (source.KeptLength > KeptBytes) {
    auto oldest = source.Batches.end();
    for (auto batch = source.Batches.begin(); batch != source.Batches.end(); ++batch) {
      if (!batch->second.Pinned && (oldest == source.Batches.end() || batch->second.LastUse < oldest->second.LastUse)) {
        oldest = batch;
      }
    }
    if (oldest == source.Batches.end()) return;
    for (const int64_t offset : oldest->second.Offsets) source.KeptSpans.erase(offset);
    source.KeptLength -= oldest->second.Bytes.size();
    source.Batches.erase(oldest);
  }
}

}  // namespace

int64_t UrlSource::Size(const char*) { return Http.Size; }

CountedRead UrlSource::ReadAt(int64_t position, void* buffer, std::size_t count) {
  if (position < 0) return {0, EINVAL};
  Hold hold(Lock);
  if (position >= Http.Size || count == 0) return {0, 0};
  count = static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(count), Http.Size - position));
  const std::vector<ByteSpan> gaps = Uncovered(*this, position, position + static_cast<int64_t>(count));
  if (!gaps.empty()) {
    if (Failed) return {0, FetchFailedError};
    const HttpOutcome outcome = FetchPieces(*this, PlanFetch(*this, gaps));
    if (outcome.Error != HttpError::None) {
      Failed = true;
      Failure = outcome;
      return {0, FetchFailedError};
    }
  }
  CopyKept(*this, position, static_cast<uint8_t*>(buffer), count);
  Trim(*this);
  return {count, 0};
}

void UrlSource::Prefetch(std::span<const SourceRange> ranges) {
  Hold hold(Lock);
  for (const SourceRange& range : ranges) {
    if (Hints.size() >= MostHints) break;
    if (range.Offset < 0 || range.Offset >= Http.Size || range.Length <= 0) continue;
    Hints.push_back({range.Offset, std::min(range.Length, Http.Size - range.Offset)});
  }
  std::sort(Hints.begin(), Hints.end(), [](const SourceRange& a, const SourceRange& b) { return a.Offset < b.Offset; });
  std::vector<SourceRange> merged;
  for (const SourceRange& hint : Hints) {
    if (!merged.empty() && hint.Offset <= EndOf(merged.back())) {
      merged.back().Length = std::max(EndOf(merged.back()), EndOf(hint)) - merged.back().Offset;
    } else {
      merged.push_back(hint);
    }
  }
  Hints.swap(merged);
}

std::size_t UrlSource::NextScanBlock(int64_t examined) const {
  if (examined == 0 && TailLength > 0) return static_cast<std::size_t>(TailLength);
  return static_cast<std::size_t>(std::clamp<int64_t>(examined, EndRecordsTail, MaxRequestBytes));
}

HttpOutcome OpenUrl(const std::string& url, const HttpOptions& options, std::shared_ptr<UrlSource>& source) {
  source.reset();
  auto opened = std::make_shared<UrlSource>();
  HttpOutcome outcome = OpenHttp(opened->Http, url, options, static_cast<int64_t>(EndRecordsTail));
  if (outcome.Error != HttpError::None) {
    // Failed, it still tells what the attempt cost.
    opened->Failed = true;
    opened->Failure = outcome;
    source = std::move(opened);
    return outcome;
  }
  // The tail is the first batch kept, and stays.
  FetchedBatch tail;
  tail.Pinned = true;
  tail.Bytes.swap(opened->Http.Tail);
  opened->TailLength = static_cast<int64_t>(tail.Bytes.size());
  const std::vector<ByteSpan> pieces = {{opened->Http.Size - opened->TailLength, opened->TailLength}};
  if (opened->TailLength > 0) KeepBatch(*opened, std::move(tail), pieces);
  source = std::move(opened);
  return outcome;
}

FetchCounts CountsOf(const UrlSource& source) {
  Hold hold(source.Lock);
  return {source.Http.Requests, source.Http.BytesFetched};
}

HttpOutcome FailureOf(const UrlSource& source) {
  Hold hold(source.Lock);
  return source.Failure;
}

}  // namespace zipdir
