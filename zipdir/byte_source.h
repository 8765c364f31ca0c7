// Where an archive's bytes come from. The reader asks its source for counted
// reads at a position, for its size, and for where data and holes lie; it
// never asks how the bytes are kept. The local file (zipdir/local_file.h) is
// one source; a server's file read by byte ranges and a window over a stored
// member of another archive are others of the same shape, which is why this
// is an abstract struct with a handful of virtual members, where the rest of
// the reader is plain functions over plain records.
//
// ReadAt may be called from two threads at once: the walk of a --json run
// and the checks beside it read one source. A source whose reads share state
// (a connection, a cache) guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zipdir {

// A read that asks for a byte count: how many bytes arrived and which error,
// if any, stopped it.
struct CountedRead {
  std::size_t Count;
  int Error;  // 0, or the platform's error number
};

// Bytes [Offset, Offset + Length) of a source.
struct SourceRange {
  int64_t Offset = 0;
  int64_t Length = 0;
};

// The blocks the end-record scan of a local file reads, from the end backwards.
inline constexpr std::size_t ScanBlockSize = 256 * 1024;

struct ByteSource {
  virtual ~ByteSource() = default;

  // The size the source states, in bytes. A source may hold fewer bytes than
  // it states (a sysfs attribute states 4,096): its reads then come up short,
  // and the reader takes that as the end. The I/O stop, under operation, when
  // the size cannot be had.
  virtual int64_t Size(const char* operation) = 0;

  // Up to count bytes at position into buffer, as many as the source holds
  // there: fewer at its end, none past it. Never raises the I/O stop.
  virtual CountedRead ReadAt(int64_t position, void* buffer, std::size_t count) = 0;

  // Where data begins at or after position, for a search forwards up to end:
  // position itself when it holds data or when the source cannot tell; else,
  // since position lies in a hole (bytes that read as zeros and are not
  // stored), where the next data begins, or end when none begins before it.
  // Never raises the I/O stop.
  virtual int64_t DataStartFrom(int64_t position, int64_t end) {
    (void)end;
    return position;
  }

  // Where data ends at or below end, for a scan backwards: end itself when the
  // byte before it is data or when the source cannot tell; else, since the
  // bytes before end lie in a hole, the end of the data before that hole, or
  // 0 when the hole reaches back to the start. Never raises the I/O stop.
  virtual int64_t DataEndBefore(int64_t end) { return end; }

  // Opens the source anew, as the end-record scan and the comment reader do
  // before they read. The local file keeps the descriptor it was opened with,
  // so that the file it opened is read whatever became of its name; a source
  // whose connection may have gone (a server's file) opens it again here. The
  // I/O stop, under operation, when it fails.
  virtual void Reopen(const char* operation) { (void)operation; }

  // A hint: these ranges will be read soon, in about this order. A source
  // whose every read costs a round trip (a server's file) fetches them
  // together, in few requests, and keeps them, so that the reads inside them
  // cost none; a local file has nothing to gain and ignores it. Reads are
  // the same whether the hint was taken or not. Never raises the I/O stop.
  virtual void Prefetch(std::span<const SourceRange> ranges) { (void)ranges; }

  // How many bytes the walk's read-ahead asks for at once.
  virtual std::size_t ReadAheadSize() const { return 64 * 1024; }

  // How many bytes the end-record scan reads in its next block, once it has
  // examined examined bytes from the end. A local file is read in blocks of
  // ScanBlockSize throughout; a server's file first in the tail its opening
  // fetched, then in blocks that grow, so that a plain archive costs the one
  // request of its tail and a file without an end record few requests.
  virtual std::size_t NextScanBlock(int64_t examined) const {
    (void)examined;
    return ScanBlockSize;
  }

  // Whether each read that the source does not hold costs a round trip (a
  // server's file): a reader that knows its reads in advance then hints them
  // with Prefetch before it makes them, and asks for no more than it needs,
  // since every byte read ahead is a byte fetched. False for a local file,
  // whose reads ahead cost next to nothing.
  virtual bool WantsGatheredReads() const { return false; }
};

}  // namespace zipdir
