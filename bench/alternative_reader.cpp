// The vector window search and the adaptive read-ahead, measured against the
// reader's memrchr search and fixed read-ahead in simplification_benchmark.cpp.
#include "bench/alternative_reader.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace bench::alternative {

namespace {

constexpr std::size_t ScanBlockSize = 256 * 1024;
constexpr std::size_t SignatureSize = 4;
constexpr std::size_t PageSize = 4096;
constexpr uint8_t EndSignatureBytes[SignatureSize] = {0x50, 0x4B, 0x05, 0x06};

// The search looks at the block through 16-bit words at even offsets. A
// signature at an even offset p puts "PK" in the word at p; one at an odd
// offset puts "K", 5 in the word at p + 1. A window of 64 bytes is looked at
// offset by offset only when one of its words holds such a pair.
constexpr std::size_t WindowSize = 64;
constexpr uint16_t EvenPair = std::bit_cast<uint16_t>(std::array<uint8_t, 2>{0x50, 0x4B});  // "PK"
constexpr uint16_t OddPair = std::bit_cast<uint16_t>(std::array<uint8_t, 2>{0x4B, 0x05});   // "K", 5

// Sixteen words compared at once, on the machine's vector unit (AVX2 where
// the processor has it).
using WordVector = uint16_t __attribute__((vector_size(32)));

// The start of the highest window below window (a multiple of 64) in which a
// word holds one of the two pairs, or -1.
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

// Whole windows start at multiples of 64, and a window starting at w answers
// for the offsets w - 1 to w + 62; the offsets above the highest whole window
// are examined one by one first.
int64_t LastSignatureIn(const uint8_t* block, std::size_t length) {
  if (length < SignatureSize) return -1;
  const int64_t highest = static_cast<int64_t>(length - SignatureSize);
  int64_t window = static_cast<int64_t>(length / WindowSize * WindowSize);
  if (const int64_t found = LastSignatureBetween(block, highest, std::max<int64_t>(window - 1, 0)); found >= 0) {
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

struct FreeBlock {
  void operator()(uint8_t* block) const { std::free(block); }
};

}  // namespace

int64_t ScanWithVectorSearch(int descriptor, int64_t size) {
  int64_t highest = size - static_cast<int64_t>(SignatureSize);
  if (highest < 0) return -1;
  const std::size_t blockSize =
      static_cast<std::size_t>(size < static_cast<int64_t>(ScanBlockSize) ? size : ScanBlockSize);
  const std::unique_ptr<uint8_t[], FreeBlock> block(
      static_cast<uint8_t*>(std::aligned_alloc(PageSize, (blockSize + PageSize - 1) / PageSize * PageSize)));
  while (highest >= 0) {
    const int64_t end = highest + static_cast<int64_t>(SignatureSize);
    const int64_t start = end > static_cast<int64_t>(blockSize) ? end - static_cast<int64_t>(blockSize) : 0;
    const std::size_t length = static_cast<std::size_t>(end - start);
    if (pread(descriptor, block.get(), length, start) != static_cast<ssize_t>(length)) return -1;
    const int64_t offset = LastSignatureIn(block.get(), length);
    if (offset >= 0) return start + offset;
    highest = start - 1;
  }
  return -1;
}

namespace {

constexpr std::size_t FirstSpan = 16 * 1024;
constexpr std::size_t LargestSpan = 64 * 1024;

// Larger while the reads go on front to back, the first size after a jump.
std::size_t NextSpan(const AdaptiveFile& file) {
  const int64_t previousEnd = file.ReadAheadStart + static_cast<int64_t>(file.ReadAheadLength);
  const bool continues = file.ReadAheadSpan != 0 && file.ReadAheadLength == file.ReadAheadSpan &&
                         file.Position >= previousEnd &&
                         file.Position - previousEnd < static_cast<int64_t>(file.ReadAheadSpan);
  if (!continues) return FirstSpan;
  return file.ReadAheadSpan < LargestSpan ? 2 * file.ReadAheadSpan : LargestSpan;
}

// Once a span outgrows the first size the buffer takes the largest size at
// once, so it is allocated at most twice.
void GiveReadAhead(AdaptiveFile& file, std::size_t span) {
  if (file.ReadAhead.size() >= span) return;
  file.ReadAheadLength = 0;
  std::vector<uint8_t>().swap(file.ReadAhead);
  file.ReadAhead.resize(span <= FirstSpan ? FirstSpan : LargestSpan);
}

std::size_t BufferedAtPosition(const AdaptiveFile& file) {
  if (file.Position < file.ReadAheadStart) return 0;
  const int64_t offset = file.Position - file.ReadAheadStart;
  if (offset >= static_cast<int64_t>(file.ReadAheadLength)) return 0;
  return file.ReadAheadLength - static_cast<std::size_t>(offset);
}

}  // namespace

std::size_t ReadCounted(AdaptiveFile& file, void* buffer, std::size_t count) {
  uint8_t* target = static_cast<uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    std::size_t buffered = BufferedAtPosition(file);
    const std::size_t wanted = count - done;
    if (buffered == 0 && wanted >= FirstSpan) {
      const ssize_t result = pread(file.Descriptor, target + done, wanted, file.Position);
      if (result <= 0) break;
      done += static_cast<std::size_t>(result);
      file.Position += result;
      continue;
    }
    if (buffered == 0) {
      std::size_t span = NextSpan(file);
      GiveReadAhead(file, span);
      span = std::min(span, file.ReadAhead.size());
      file.ReadAheadStart = file.Position;
      file.ReadAheadSpan = span;
      const ssize_t result = pread(file.Descriptor, file.ReadAhead.data(), span, file.Position);
      file.ReadAheadLength = result > 0 ? static_cast<std::size_t>(result) : 0;
      buffered = BufferedAtPosition(file);
      if (buffered == 0) break;
    }
    const std::size_t step = buffered < wanted ? buffered : wanted;
    std::memcpy(target + done, file.ReadAhead.data() + (file.Position - file.ReadAheadStart), step);
    done += step;
    file.Position += static_cast<int64_t>(step);
  }
  return done;
}

}  // namespace bench::alternative
