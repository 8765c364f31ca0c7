// The backward scan for the end-of-central-directory signature: the file is
// read in large blocks from its end backwards, each block searched in memory,
// holes passed over unread.
#include "zipdir/end_record_scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zipdir/io_stop.h"

namespace zipdir {

namespace {

// The routine named in its I/O stops.
constexpr const char* Routine = "FindEndRecord";

// The scan reads the file backwards in blocks of ScanBlockSize; consecutive
// blocks overlap by 3 bytes so that a signature across a block edge is still
// seen.
constexpr std::size_t SignatureSize = 4;

// The end signature's bytes in file order: "PK", 5, 6.
constexpr uint8_t EndSignatureBytes[SignatureSize] = {0x50, 0x4B, 0x05, 0x06};

// The scan's block lies on a page boundary: the kernel copies file pages into
// a page-aligned buffer several times faster than into one that is not.
constexpr std::size_t PageSize = 4096;
struct FreeScanBlock {
  void operator()(uint8_t* block) const { std::free(block); }
};
using ScanBlock = std::unique_ptr<uint8_t[], FreeScanBlock>;

ScanBlock AllocateScanBlock(std::size_t size) {
  const std::size_t rounded = (size + PageSize - 1) / PageSize * PageSize;
  return ScanBlock(static_cast<uint8_t*>(std::aligned_alloc(PageSize, rounded)));
}

// The search looks at the block through 16-bit words at even offsets. A
// signature at an even offset p puts "PK" in the word at p; one at an odd
// offset puts "K", 5 in the word at p + 1. Either pair is rare in compressed
// data, where a lone "P" comes every 256 bytes, so a window of 64 bytes is
// looked at offset by offset only when one of its words holds such a pair.
// (A plain search, memrchr for each "P" and a compare, stops every 256 bytes
// of such data: it scans 1 GiB in 2.0 x the time of reading it, this one in
// 1.4 x; bench/simplification_benchmark.cpp measures both.)
constexpr std::size_t WindowSize = 64;
constexpr uint16_t EvenPair = std::bit_cast<uint16_t>(std::array<uint8_t, 2>{0x50, 0x4B});  // "PK"
constexpr uint16_t OddPair = std::bit_cast<uint16_t>(std::array<uint8_t, 2>{0x4B, 0x05});   // "K", 5

// Sixteen words compared at once; the compiler maps it to the machine's vector
// unit: AVX2 where the processor has it (the search then keeps up better with
// the reading), else two SSE2 or NEON halves, or plain code.
using WordVector = uint16_t __attribute__((vector_size(32)));

// The start of the highest window below window (a multiple of 64) in which a
// word holds one of the two pairs, or -1: a signature may then lie at an offset
// from -1 to 62 of that window.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
int64_t LastWindowWithPair(const uint8_t* block, int64_t window) {
  while (window > 0) {
    window -= WindowSize;
    WordVector low, high;
    std::memcpy(&low, block + window, sizeof low);
    std::memcpy(&high, block + window + sizeof low, sizeof high);
    const WordVector marks = (low == EvenPair) | (low == OddPair) | (high == EvenPair) | (high == OddPair);
    uint64_t quarters[4];
    static_assert(sizeof marks == sizeof quarters && 2 * sizeof low == WindowSize);
    std::memcpy(quarters, &marks, sizeof quarters);
    if ((quarters[0] | quarters[1] | quarters[2] | quarters[3]) != 0) return window;
  }
  return -1;
}

// Examines the offsets from high down to low, both included; -1 for none.
int64_t LastSignatureBetween(const uint8_t* block, int64_t high, int64_t low) {
  for (int64_t offset = high; offset >= low; --offset) {
    if (std::memcmp(block + offset, EndSignatureBytes, SignatureSize) == 0) return offset;
  }
  return -1;
}

// The highest offset in block[0, length) at which the whole signature lies, or
// -1: every offset from length - 4 down to 0 is examined, highest first.
int64_t LastSignatureIn(const uint8_t* block, std::size_t length) {
  if (length < SignatureSize) return -1;
  const int64_t highest = static_cast<int64_t>(length - SignatureSize);
  // Whole windows start at multiples of 64, and a window starting at w answers
  // for the offsets w - 1 to w + 62. The offsets above those of the highest
  // whole window are examined one by one first.
  int64_t window = static_cast<int64_t>(length / WindowSize * WindowSize);  // one past the last whole window
  if (const int64_t found = LastSignatureBetween(block, highest, std::max<int64_t>(window - 1, 0));
      found >= 0) {
    return found;
  }
  while (window > 0) {
    window = LastWindowWithPair(block, window);
    if (window >= 0) {
      const int64_t found = LastSignatureBetween(block, std::min<int64_t>(window + WindowSize - 2, highest),
                                                 std::max<int64_t>(window - 1, 0));
      if (found >= 0) return found;
    }
  }
  return -1;
}

// Tells the watcher, when there is one, how far the scan has come; false when
// it says to stop.
bool ScanGoesOn(const ScanWatcher& watcher, int64_t examined, int64_t size) {
  return watcher.GoesOn == nullptr || watcher.GoesOn(watcher.Context, examined, size);
}

// What the search of a block found: the position of the highest signature, or
// NoEndRecord; and whether the block begins with a page of zero bytes (or
// holds none), as one does whose start lies in a hole.
struct BlockSearch {
  int64_t Found;
  bool BeginsWithZeros;
};

// Searches the bytes of [end - length, end) as far as the file holds them: a
// read that comes up short has met the end of the file, and the bytes that
// arrived are searched.
BlockSearch SearchBlockBefore(Archive& archive, uint8_t* block, int64_t end, std::size_t length) {
  const int64_t start = end - static_cast<int64_t>(length);
  SeekTo(archive.Reader, start, Routine);
  const CountedRead read = ReadCounted(archive.Reader, *archive.Source, block, length);
  if (read.Error != 0) RaiseIoStop(read.Error, Routine);
  const int64_t offset = LastSignatureIn(block, read.Count);
  const uint8_t* const firstPage = block;
  const bool zeros = std::all_of(firstPage, firstPage + std::min(read.Count, PageSize),
                                 [](uint8_t byte) { return byte == 0; });
  return {offset >= 0 ? start + offset : NoEndRecord, zeros};
}

}  // namespace

// Every position from the size minus 4 down to 0 is examined, highest first,
// and the first that holds the signature wins. The scan starts 4 bytes before
// the end, not 22, so a signature too near the end for a whole record is
// found too, and ReadEndRecord reports the short record. The blocks overlap by
// 3 bytes, so that a signature across a block edge is seen; a hole needs no
// overlap, since no byte of the signature is 0. The file system is asked
// where data lies at the end of the file and below each block that begins
// with zeros, never below one of data, so that a file without holes costs one
// question. The watcher hears of each block and each hole. The blocks are
// read through the walk's reader: a file smaller than its read-ahead is then
// read once for the scan, the records and the walk together.
int64_t FindEndRecord(Archive& archive, ScanWatcher watcher) {
  ByteSource& source = *archive.Source;
  source.Reopen(Routine);
  ResetReadAhead(archive.Reader);
  const int64_t size = archive.Size = source.Size(Routine);
  if (size < static_cast<int64_t>(SignatureSize)) return NoEndRecord;
  const std::size_t blockSize = static_cast<std::size_t>(std::min<int64_t>(size, ScanBlockSize));
  const ScanBlock block(AllocateScanBlock(blockSize));
  if (!block) RaiseIoStop(HeapExhaustedError, Routine);

  if (!ScanGoesOn(watcher, 0, size)) return ScanStopped;
  int64_t end = size;  // the positions left to examine are those below end - 3
  bool holeMayEndHere = true;
  while (end >= static_cast<int64_t>(SignatureSize)) {
    if (holeMayEndHere) {
      holeMayEndHere = false;
      const int64_t dataEnd = source.DataEndBefore(end);
      if (dataEnd < end) {
        end = dataEnd;
        if (!ScanGoesOn(watcher, size - end, size)) return ScanStopped;
        continue;
      }
    }
    const std::size_t length = static_cast<std::size_t>(std::min<int64_t>(end, blockSize));
    const BlockSearch search = SearchBlockBefore(archive, block.get(), end, length);
    if (search.Found != NoEndRecord) return search.Found;
    holeMayEndHere = search.BeginsWithZeros;
    end -= static_cast<int64_t>(length);
    if (!ScanGoesOn(watcher, size - end, size)) return ScanStopped;
    end += static_cast<int64_t>(SignatureSize) - 1;  // the next block ends 3 bytes into this one
  }
  return NoEndRecord;
}

}  // namespace zipdir
