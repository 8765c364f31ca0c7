// The front-to-back walk of local headers: the archive as a streaming reader
// sees it (Java's ZipInputStream, libarchive's streaming reader, 7-Zip and
// bsdtar on a truncated file). It needs no end record and reads no central
// header: it starts at the first local header of the file and goes from each
// entry's header over its data and data descriptor to the next, until the
// first bytes that are no local header.
//
// Where the data ends: a header without flag bit 3 states the compressed
// size. With bit 3 the header has no sizes, and the walk finds the end as a
// streaming reader does: deflated data by inflating it (zlib; nothing is kept),
// any other data by the first data descriptor whose compressed size equals
// the distance walked from the data's start. Past a bound of inflated bytes
// (WalkLimits) the walk takes the descriptor's word for the rest, as for the
// other methods, so that its time stays a constant times the file's size
// whatever the bytes hold: a deflated entry of 1 MiB may inflate to 1 GiB.
//
// The walk reads the source through a window of its own, a constant number
// of reads per block of the file. Given a plan (the ranges a caller has asked
// the source to prefetch), a read within a planned range asks for no bytes
// past its end, so that a source which keeps what it prefetched serves it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "zipdir/byte_source.h"
#include "zipdir/records.h"

namespace zipdir {

// How the walk ended.
enum class WalkOutcome : uint8_t {
  Walking,       // not ended yet
  Directory,     // a central header, a Zip64 end record or an end record stands where a local header would
  Truncated,     // the file ends inside an entry, or before one where the directory would begin
  UnknownBytes,  // bytes that are neither a local header nor the directory, where one must stand
  Stopped,       // the watcher stopped it
};

// Why, in more detail: the sentence of DescribeWalkEnd.
enum class WalkStop : uint8_t {
  None,
  CentralHeader,         // Directory
  Zip64EndRecord,        // Directory
  EndRecord,             // Directory: an archive of no entries
  NoLocalHeader,         // UnknownBytes: the file holds no local header at all
  NotLocalHeader,        // UnknownBytes: bytes that are no local header
  EndsBetweenEntries,    // Truncated: the file ends right after an entry
  EndsInHeader,          // Truncated: inside the 30 fixed bytes of a local header
  EndsInNameOrExtra,     // Truncated: inside its name or extra field
  EndsInData,            // Truncated: inside the data whose size the header states
  EndsInDeflatedData,    // Truncated: inside deflated data of flag bit 3, before its stream ends
  EndsBeforeDescriptor,  // Truncated: no data descriptor of the data's size before the file ends
  EndsInDescriptor,      // Truncated: inside the data descriptor after inflated data
  NoDescriptor,          // UnknownBytes: no data descriptor of the data's size after inflated data
  DamagedDeflate,        // UnknownBytes: deflated data that does not inflate
  WatcherStopped,        // Stopped
};

// How the walk found where an entry's data ends.
enum class DataEndBy : uint8_t {
  Sizes,       // the header's compressed size (flag bit 3 clear)
  Inflating,   // the end of the deflate stream
  Descriptor,  // the first data descriptor whose compressed size is the distance walked
};

// One entry as the walk read it. Local's views point into the walk's buffers
// and stay valid until the next step.
struct WalkedEntry {
  uint64_t Number = 0;    // from 1, in the walk's order
  int64_t Position = 0;   // of the local header
  LocalEntry Local;
  int64_t DataStart = 0;  // right after the extra field
  int64_t DataEnd = 0;    // right after the compressed data
  int64_t End = 0;        // right after the data descriptor, where the next record stands
  DataEndBy EndBy = DataEndBy::Sizes;
  bool HasDescriptor = false;
  DataDescriptor Descriptor;  // when HasDescriptor
  // What a streaming reader takes as the entry's CRC-32 and sizes: the
  // header's (its Zip64 block's where saturated), or with flag bit 3 the
  // descriptor's.
  uint32_t Crc32 = 0;
  uint64_t CompressedSize = 0;
  uint64_t UncompressedSize = 0;
};

// Asked before each read of the source and between steps of inflating: false
// stops the walk (WalkOutcome::Stopped). It may also throw, and the walk's
// resources are freed as the exception passes.
struct WalkWatcher {
  bool (*GoesOn)(void* context) = nullptr;
  void* Context = nullptr;
};

// The inflated bytes a walk may make, in all: Floor, and PerFileByte for each
// byte of the file. Past them, deflated data with flag bit 3 ends where its
// data descriptor says.
struct WalkLimits {
  uint64_t InflateFloor = uint64_t{64} << 20;
  uint64_t InflatePerFileByte = 4;
};

struct WalkWindow {
  std::unique_ptr<uint8_t[]> Buffer;  // WalkWindowSize bytes, allocated at the first read
  int64_t Start = 0;
  std::size_t Length = 0;
};
inline constexpr std::size_t WalkWindowSize = 256 * 1024;

struct InflateState;  // zlib's stream, in local_walk.cpp
struct InflateStateDeleter {
  void operator()(InflateState* state) const;
};

struct LocalWalk {
  ByteSource* Source = nullptr;
  int64_t Size = 0;
  const char* Operation = "WalkLocalHeaders";  // the routine an I/O stop names
  WalkWatcher Watcher{};
  WalkLimits Limits{};
  std::span<const SourceRange> Plan{};  // sorted, apart; may be empty

  int64_t Start = 0;     // the first local header, or where the walk ended when none
  int64_t Position = 0;  // the next record
  uint64_t Walked = 0;   // whole entries so far
  WalkOutcome Outcome = WalkOutcome::Walking;
  WalkStop Stop = WalkStop::None;
  // Where every byte before belongs to a whole entry: the record or the bytes
  // at which the walk ended, or the header of the entry it could not finish.
  int64_t EndPosition = 0;
  uint64_t StatedSize = 0;  // EndsInData: the compressed size the header states
  uint64_t Inflated = 0;    // bytes inflated so far

  WalkWindow Window;
  std::unique_ptr<std::array<char, 65535>> NameBytes;
  std::unique_ptr<std::array<char, 65535>> ExtraBytes;
  std::unique_ptr<InflateState, InflateStateDeleter> Inflater;
};

// Where the walk starts, and the walk made ready there: byte 0 when a local
// header, a central header or an end record stands there, else the first
// local header signature in the file whose header is plausible (a method and
// a version the format knows: data before the archive, a self-extractor's
// stub, may hold the signature's bytes by chance). A file without one ends
// the walk at once (NoLocalHeader). A failed read is the I/O stop under
// walk.Operation.
void StartLocalWalk(LocalWalk& walk, ByteSource& source);

// The next whole entry into entry: true; false once the walk has ended, its
// Outcome, Stop and EndPosition set. A failed read is the I/O stop.
bool NextLocalEntry(LocalWalk& walk, WalkedEntry& entry);

// Why the walk ended, as the end of a sentence after "Walk ended at byte N: ":
// "at the central directory.", "the file ends inside the data of entry 7
// (30000 bytes stated)."
std::string DescribeWalkEnd(const LocalWalk& walk);

// The whole last line of a walk: "Walk ended at byte N: " and
// DescribeWalkEnd.
std::string WalkEndLine(const LocalWalk& walk);

// The status a walk ends a run with: 0 when it reached the central
// directory, 1 (StatusBadSignature, as for a file without an end record)
// when it ended anywhere else.
uint8_t WalkStatus(const LocalWalk& walk);

// Whether the file's first 4 bytes are a local header signature: a file
// that a walk lists though no end record is found.
bool StartsWithLocalHeader(ByteSource& source);

// The walk's outcome as JSON names it: "directory", "truncated",
// "unknown-bytes", "stopped".
const char* WalkOutcomeName(WalkOutcome outcome);

// An entry as the screens show it, from its local header: the fields only a
// central header has (version made by, attributes, comment, disk) are 0, the
// signature is the local header's, and with flag bit 3 the CRC-32 and sizes
// are the descriptor's. The name is UTF-8 by bit 11, by a Unicode Path block
// that stands for it, or, since no host says otherwise, when it is valid
// UTF-8 with a byte above 127; else code page 437.
void MakeWalkRecord(const WalkedEntry& walked, EntryRecord& entry);

// The local header as a central entry, for the writers that take one: its
// name, extra field and Unicode Path as stored, no comment, the sizes and
// CRC-32 a streaming reader takes, the header's position as its offset.
void MakeWalkCentral(const WalkedEntry& walked, CentralEntry& central);

// The name as readers that take the local Unicode Path block see it.
std::string_view LocalShownName(const LocalEntry& local);

}  // namespace zipdir
