// The memrchr search and the adaptive read-ahead, measured against the
// reader's vector window search and fixed read-ahead in
// simplification_benchmark.cpp.
#include "bench/alternative_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace bench::alternative {

namespace {

// Two separate routines built on pread, so neither depends on the descriptor's own offset or moves
// it. The scan goes through the file in overlapping blocks from its end to its start and searches
// each with memrchr. The reader keeps its whole state in the caller's AdaptiveFile: it serves
// bytes from the buffer while the position lies inside it, and otherwise refills it or reads
// straight into the caller's memory.
constexpr std::size_t ScanBlockSize = 256 * 1024;
constexpr std::size_t SignatureSize = 4;
constexpr std::size_t PageSize = 4096;
constexpr uint8_t EndSignatureBytes[SignatureSize] = {0x50, 0x4B, 0x05, 0x06};

// Every offset from length - 4 down to 0, highest first: memrchr finds each
// "P" from the top, and the three bytes after it are compared.
int64_t LastSignatureIn(const uint8_t* block, std::size_t length) {
  if (length < SignatureSize) return -1;
  // The last three offsets cannot start a whole signature, so leaving them out keeps the four-byte
  // compare inside the block: a length of 10 gives 7 candidates, offsets 0 to 6.
  std::size_t candidates = length - SignatureSize + 1;
  while (candidates > 0) {
    const void* found = memrchr(block, EndSignatureBytes[0], candidates);
    if (found == nullptr) return -1;
    const std::size_t offset = static_cast<std::size_t>(static_cast<const uint8_t*>(found) - block);
    if (std::memcmp(block + offset, EndSignatureBytes, SignatureSize) == 0) return static_cast<int64_t>(offset);
    candidates = offset;
  }
  return -1;
}

struct FreeBlock {
  void operator()(uint8_t* block) const { std::free(block); }
};

}  // namespace

int64_t ScanWithMemrchr(int descriptor, int64_t size) {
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
    // The next block ends at start + 3, so a signature that straddles the boundary is whole in it;
    // a start of 0 gives -1 and ends the loop.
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
  // A short refill, a step backwards or a gap as large as the span counts as a jump. After 16384
  // bytes read from 0, position 20000 leaves a gap of 3616 and doubles the span to 32768; position
  // 40000 leaves 23616 and drops it back to 16384.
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
    // A large request with nothing buffered is spared the extra copy. The read-ahead fields stay
    // as they were, so the bytes read here widen the gap that NextSpan sees later.
    if (buffered == 0 && wanted >= FirstSpan) {
      const ssize_t result = pread(file.Descriptor, target + done, wanted, file.Position);
      if (result <= 0) break;
      done += static_cast<std::size_t>(result);
      file.Position += result;
      continue;
    }
    if (buffered == 0) {
      // NextSpan has to run before GiveReadAhead, which may zero the length it judges by.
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
    // A request can cross the buffer's end: 46 bytes at 16370, with 16384 buffered from 0, take 14
    // here and the other 32 after a refill.
    const std::size_t step = buffered < wanted ? buffered : wanted;
    std::memcpy(target + done, file.ReadAhead.data() + (file.Position - file.ReadAheadStart), step);
    done += step;
    file.Position += static_cast<int64_t>(step);
  }
  return done;
}

}  // namespace bench::alternative
