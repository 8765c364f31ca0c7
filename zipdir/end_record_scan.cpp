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

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "zipdir/io_stop.h"

namespace zipdir {

namespace {

// The routine named in its I/O stops.
constexpr const char* Routine = "FindEndRecord";

// The scan reads the file backwards in blocks (of ScanBlockSize for a local
// file); consecutive blocks overlap by 3 bytes so that a signature across a
// block edge is still seen.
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
// data, where a lone "P" comes every 256 bytes, so a window of 128 bytes is
// looked at offset by offset only when one of its words holds such a pair.
// (A plain search, memrchr for each "P" and a compare, stops every 256 bytes
// of such data: it scans 1 GiB in 2.0 x the time of reading it;
// bench/simplification_benchmark.cpp measures it.)
constexpr std::size_t WindowSize = 128;
constexpr uint16_t EvenPair = std::bit_cast<uint16_t>(std::array<uint8_t, 2>{0x50, 0x4B});  // "PK"
constexpr uint16_t OddPair = std::bit_cast<uint16_t>(std::array<uint8_t, 2>{0x4B, 0x05});   // "K", 5

// The start of the highest window below window (a multiple of 128) in which a
// word holds one of the two pairs, or -1: a signature may then lie at an offset
// from -1 to 126 of that window. Each variant compares a window's 64 words
// with both pairs a vector at a time and tests one mask of the whole window;
// the block lies on a page boundary, so every window is aligned. 1 GiB
// without a signature, read and searched by turns, in a stand-alone test on
// the build machine: 1.14-1.16 x the time of cat with AVX-512, 1.22-1.30 x
// with AVX2, 1.44 x with SSE2 alone (which every x86-64 processor has).
using Search = int64_t (*)(const uint8_t* block, int64_t window);

#if defined(__x86_64__) && defined(__GNUC__)
int64_t LastWindowSse2(const uint8_t* block, int64_t window) {
  const __m128i even = _mm_set1_epi16(static_cast<int16_t>(EvenPair));
  const __m128i odd = _mm_set1_epi16(static_cast<int16_t>(OddPair));
  auto pairs = [&](const uint8_t* at) {
    const __m128i words = _mm_load_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_or_si128(_mm_cmpeq_epi16(words, even), _mm_cmpeq_epi16(words, odd));
  };
  while (window > 0) {
    window -= WindowSize;
    const uint8_t* at = block + window;
    const __m128i low = _mm_or_si128(_mm_or_si128(pairs(at), pairs(at + 16)), _mm_or_si128(pairs(at + 32), pairs(at + 48)));
    const __m128i high =
        _mm_or_si128(_mm_or_si128(pairs(at + 64), pairs(at + 80)), _mm_or_si128(pairs(at + 96), pairs(at + 112)));
    if (_mm_movemask_epi8(_mm_or_si128(low, high)) != 0) return window;
  }
  return -1;
}

// The words of 32 bytes at at that hold either pair, all bits set.
__attribute__((target("avx2"))) inline __m256i PairsAvx2(const uint8_t* at, __m256i even, __m256i odd) {
  const __m256i words = _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
  return _mm256_or_si256(_mm256_cmpeq_epi16(words, even), _mm256_cmpeq_epi16(words, odd));
}

__attribute__((target("avx2"))) int64_t LastWindowAvx2(const uint8_t* block, int64_t window) {
  const __m256i even = _mm256_set1_epi16(static_cast<int16_t>(EvenPair));
  const __m256i odd = _mm256_set1_epi16(static_cast<int16_t>(OddPair));
  while (window > 0) {
    window -= WindowSize;
    const uint8_t* at = block + window;
    const __m256i marks = _mm256_or_si256(_mm256_or_si256(PairsAvx2(at, even, odd), PairsAvx2(at + 32, even, odd)),
                                          _mm256_or_si256(PairsAvx2(at + 64, even, odd), PairsAvx2(at + 96, even, odd)));
    if (!_mm256_testz_si256(marks, marks)) return window;
  }
  return -1;
}

__attribute__((target("avx512f,avx512bw"))) int64_t LastWindowAvx512(const uint8_t* block, int64_t window) {
  const __m512i even = _mm512_set1_epi16(static_cast<int16_t>(EvenPair));
  const __m512i odd = _mm512_set1_epi16(static_cast<int16_t>(OddPair));
  while (window > 0) {
    window -= WindowSize;
    const __m512i low = _mm512_load_si512(block + window);
    const __m512i high = _mm512_load_si512(block + window + 64);
    if ((_mm512_cmpeq_epi16_mask(low, even) | _mm512_cmpeq_epi16_mask(low, odd) |
         _mm512_cmpeq_epi16_mask(high, even) | _mm512_cmpeq_epi16_mask(high, odd)) != 0)
      return window;
  }
  return -1;
}

// The widest variant the processor and the system offer (the system must keep
// the wide registers: XGETBV), asked once; three CPUID, which a virtual
// machine may take microseconds to answer.
Search WidestSearch() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return LastWindowSse2;
  uint32_t enabled = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(enabled), "=d"(high) : "c"(0));
  if ((enabled & 0x6) != 0x6 || __get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return LastWindowSse2;
  if ((enabled & 0xE6) == 0xE6 && (b & bit_AVX512F) != 0 && (b & bit_AVX512BW) != 0) return LastWindowAvx512;
  return (b & bit_AVX2) != 0 ? LastWindowAvx2 : LastWindowSse2;
}

// The first block of a scan (where nearly every archive has its end record)
// is searched with SSE2, and the processor is asked only when the scan goes
// on: once in a process, whichever thread's scan goes on first.
Search SearchFor(bool firstBlock) {
  if (firstBlock) return LastWindowSse2;
  static const Search widest = WidestSearch();
  return widest;
}
#else
// Word by word.
int64_t LastWindowPlain(const uint8_t* block, int64_t window) {
  while (window > 0) {
    window -= WindowSize;
    for (std::size_t offset = 0; offset < WindowSize; offset += 2) {
      uint16_t word;
      std::memcpy(&word, block + window + static_cast<int64_t>(offset), sizeof word);
      if (word == EvenPair || word == OddPair) return window;
    }
  }
  return -1;
}

Search SearchFor(bool) { return LastWindowPlain; }
#endif

// Examines the offsets from high down to low, both included; -1 for none.
int64_t LastSignatureBetween(const uint8_t* block, int64_t high, int64_t low) {
  for (int64_t offset = high; offset >= low; --offset) {
    if (std::memcmp(block + offset, EndSignatureBytes, SignatureSize) == 0) return offset;
  }
  return -1;
}

// The highest offset in block[0, length) at which the whole signature lies, or
// -1: every offset from length - 4 down to 0 is examined, highest first.
int64_t LastSignatureIn(const uint8_t* block, std::size_t length, Search lastWindowWithPair) {
  if (length < SignatureSize) return -1;
  const int64_t highest = static_cast<int64_t>(length - SignatureSize);
  // Whole windows start at multiples of 128, and a window starting at w answers
  // for the offsets w - 1 to w + 126. The offsets above those of the highest
  // whole window are examined one by one first.
  int64_t window = static_cast<int64_t>(length / WindowSize * WindowSize);  // one past the last whole window
  if (const int64_t found = LastSignatureBetween(block, highest, std::max<int64_t>(window - 1, 0));
      found >= 0) {
    return found;
  }
  while (window > 0) {
    window = lastWindowWithPair(block, window);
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
BlockSearch SearchBlockBefore(Archive& archive, uint8_t* block, int64_t end, std::size_t length, Search search) {
  const int64_t start = end - static_cast<int64_t>(length);
  SeekTo(archive.Reader, start, Routine);
  const CountedRead read = ReadCounted(archive.Reader, *archive.Source, block, length);
  if (read.Error != 0) RaiseIoStop(read.Error, Routine);
  const int64_t offset = LastSignatureIn(block, read.Count, search);
  const uint8_t* const firstPage = block;
  const bool zeros = std::all_of(firstPage, firstPage + std::min(read.Count, PageSize),
                                 [](uint8_t byte) { return byte == 0; });
  return {offset >= 0 ? start + offset : NoEndRecord, zeros};
}

// The length of the block that ends at end, as the source asks for it, and
// the block made large enough to hold it: a scan that goes on in larger
// blocks than its first allocates anew, page-aligned as before.
std::size_t NextBlockLength(const ByteSource& source, ScanBlock& block, std::size_t& capacity, int64_t end,
                            int64_t size) {
  // A block of a few bytes would not move the scan past the 3 it overlaps.
  constexpr std::size_t SmallestBlock = 4096;
  const std::size_t asked = std::max(source.NextScanBlock(size - end), SmallestBlock);
  auto length = static_cast<std::size_t>(std::min<int64_t>(end, static_cast<int64_t>(asked)));
  // A block of several pages begins on a page of the file: the copy from the
  // page cache then moves whole pages into the page-aligned block, at the
  // speed of cat's, where a start 3 bytes off each page's (the overlap) cost
  // the copy a fifth more. The block is then up to a page shorter.
  if (length >= 2 * PageSize) {
    const int64_t start = end - static_cast<int64_t>(length);
    const int64_t aligned = (start + static_cast<int64_t>(PageSize) - 1) / static_cast<int64_t>(PageSize) *
                            static_cast<int64_t>(PageSize);
    length -= static_cast<std::size_t>(aligned - start);
  }
  if (length > capacity) {
    block = AllocateScanBlock(length);
    if (!block) RaiseProgramStop(HeapExhaustedError, Routine);
    capacity = length;
  }
  return length;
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
// as long as the source asks (256 KiB for a local file) and read through the
// walk's reader: a file smaller than its read-ahead is then
// read once for the scan, the records and the walk together.
int64_t FindEndRecord(Archive& archive, ScanWatcher watcher) {
  ByteSource& source = *archive.Source;
  source.Reopen(Routine);
  ResetReadAhead(archive.Reader);
  const int64_t size = archive.Size = source.Size(Routine);
  if (size < static_cast<int64_t>(SignatureSize)) return NoEndRecord;
  ScanBlock block;
  std::size_t capacity = 0;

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
    const std::size_t length = NextBlockLength(source, block, capacity, end, size);
    const BlockSearch search = SearchBlockBefore(archive, block.get(), end, length, SearchFor(end == size));
    if (search.Found != NoEndRecord) return search.Found;
    holeMayEndHere = search.BeginsWithZeros;
    end -= static_cast<int64_t>(length);
    if (!ScanGoesOn(watcher, size - end, size)) return ScanStopped;
    end += static_cast<int64_t>(SignatureSize) - 1;  // the next block ends 3 bytes into this one
  }
  return NoEndRecord;
}

}  // namespace zipdir
