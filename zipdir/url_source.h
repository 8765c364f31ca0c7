// A server's file as a byte source: read by byte ranges over HTTP or HTTPS
// through the transport (zipdir/http_ranges.h), what was fetched kept in
// memory, within a bound, so that a read of bytes fetched before costs no
// request.
//
// The opening fetches the file's last EndRecordsTail bytes: the end record
// whatever its comment, and the Zip64 records before it, so that a plain
// archive's end records cost that one request; the end-record scan reads that
// tail first, then blocks that grow (NextScanBlock). A read of bytes not kept
// fetches what it lacks, and at least MinimumFetch bytes where no hint says
// more. Prefetch keeps the ranges hinted; the first read that lacks bytes of
// one fetches it and the hinted ranges after it, up to BatchBytes in all, in
// one plan of requests (neighbours merged, several ranges a request where the
// server serves that), so that the opening's hint of the directory gives the
// walk its directory in one request per 16 MiB, and the checks' hint of the
// local headers gives them in one request per 200 headers.
//
// What is kept is bounded: the tail, and at most KeptBytes of later fetches,
// the batch least recently read going first. Whatever the server sends, no
// answer is taken in beyond what was asked (the transport cuts it off).
//
// Reads from two threads at once (the walk of --json and the checks beside
// it) take turns: one lock guards the connection and what is kept. A fetch
// that fails fails the source: its reads of bytes not kept then fail at once
// with FetchFailedError, without a request, and Failure tells why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "zipdir/byte_source.h"
#include "zipdir/format.h"
#include "zipdir/http_ranges.h"
#include "zipdir/zip_status.h"

namespace zipdir {

// The error number of a read that a failed fetch stopped: the status of an
// archive that could not be fetched.
inline constexpr int FetchFailedError = StatusUnavailable;

inline constexpr int64_t MinimumFetch = 4 * 1024;
inline constexpr int64_t BatchBytes = MaxRequestBytes;
inline constexpr std::size_t KeptBytes = 2 * static_cast<std::size_t>(MaxRequestBytes);
// Hints beyond this many ranges are dropped: a hint is only a hint.
inline constexpr std::size_t MostHints = std::size_t{1} << 22;

// The bytes of one fetch, and when they were last read.
struct FetchedBatch {
  std::vector<uint8_t> Bytes;
  uint64_t LastUse = 0;
  bool Pinned = false;  // the opening's tail, never let go
  std::vector<int64_t> Offsets;  // its spans' keys in KeptSpans
};

// One run of kept bytes: Length bytes from its key, at Data, in batch Batch.
struct KeptSpan {
  int64_t Length = 0;
  const uint8_t* Data = nullptr;
  uint64_t Batch = 0;
};

struct UrlSource final : ByteSource {
  int64_t Size(const char* operation) override;
  CountedRead ReadAt(int64_t position, void* buffer, std::size_t count) override;
  void Prefetch(std::span<const SourceRange> ranges) override;
  std::size_t NextScanBlock(int64_t examined) const override;
  bool WantsGatheredReads() const override { return true; }

  mutable std::mutex Lock;
  HttpSource Http;
  int64_t TailLength = 0;  // the bytes of the opening's tail
  std::map<int64_t, KeptSpan> KeptSpans;  // by offset; no two overlap
  std::map<uint64_t, FetchedBatch> Batches;
  uint64_t NextBatch = 0;
  std::size_t KeptLength = 0;  // the bytes of the batches that are not pinned
  uint64_t Uses = 0;
  std::vector<SourceRange> Hints;  // sorted by offset, none overlapping or touching another
  bool Failed = false;
  HttpOutcome Failure;
};

// Opens url: the request of the opening (zipdir/http_ranges.h, OpenHttp) for
// the last EndRecordsTail bytes. On success source holds the file; on failure
// the outcome says why, and source, failed, what the attempt cost.
HttpOutcome OpenUrl(const std::string& url, const HttpOptions& options, std::shared_ptr<UrlSource>& source);

// What the source's requests cost so far.
struct FetchCounts {
  uint64_t Requests = 0;      // HTTP requests, each redirect followed counted
  uint64_t BytesFetched = 0;  // bytes of answer bodies received
};
FetchCounts CountsOf(const UrlSource& source);

// Why the source failed; Error None while it has not.
HttpOutcome FailureOf(const UrlSource& source);

}  // namespace zipdir
