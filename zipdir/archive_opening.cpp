// Opening an archive: the backward scan for the end-of-central-directory
// signature and the reading and validation of the record found.
#include "zipdir/archive_opening.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zipdir/io_stop.h"

namespace zipdir {

FileHandle ArchiveFile;
EndRecord EndRec;
int64_t CentralStart = 0;
int64_t NextEntryPos = 0;
int64_t EndRecordPosition = NoEndRecord;

namespace {

// The scan reads the file backwards in blocks of this size; consecutive blocks
// overlap by 3 bytes so that a signature across a block edge is still seen.
constexpr std::size_t ScanBlockSize = 256 * 1024;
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
    const uint8_t* bytes = block + offset;
    if (bytes[0] == EndSignatureBytes[0] && bytes[1] == EndSignatureBytes[1] &&
        bytes[2] == EndSignatureBytes[2] && bytes[3] == EndSignatureBytes[3]) {
      return offset;
    }
  }
  return -1;
}

// The highest offset in block[0, length) at which the whole signature lies, or
// -1: every offset from length - 4 down to 0 is examined, highest first.
int64_t LastSignatureIn(const uint8_t* block, std::size_t length) {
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

void EncodeEndRecord(const EndRecord& record, uint8_t (&bytes)[EndRecordSize]) {
  auto put16 = [&bytes](std::size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
  };
  auto put32 = [&bytes](std::size_t offset, uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put32(0, record.Signature);
  put16(4, record.DiskNumber);
  put16(6, record.StartDisk);
  put16(8, record.DiskEntries);
  put16(10, record.TotalEntries);
  put32(12, record.CentralSize);
  put32(16, record.CentralOffset);
  put16(20, record.CommentLength);
}

}  // namespace

ZipStatus OpenArchive() {
  const int64_t position = FindEndRecord();
  if (position == NoEndRecord) return StatusBadSignature;
  return ReadEndRecord(position);
}

// Every position from the size minus 4 down to 0 is examined, highest first,
// and the first that holds the signature wins. The scan starts 4 bytes before
// the end, not 22, so a signature too near the end for a whole record is
// found too, and ReadEndRecord reports the short record. The file is read in
// large blocks from the end backwards and each block searched in memory.
int64_t FindEndRecord() {
  EndRecordPosition = NoEndRecord;
  ReopenFile(ArchiveFile);
  const int64_t size = FileSize(ArchiveFile);
  int64_t highest = size - static_cast<int64_t>(SignatureSize);  // highest position to examine
  // The first seek of a file shorter than 4 bytes goes to a negative position
  // and ends the run with the I/O stop.
  SeekFile(ArchiveFile, highest);

  const std::size_t blockSize =
      static_cast<std::size_t>(size < static_cast<int64_t>(ScanBlockSize) ? size : ScanBlockSize);
  const ScanBlock block(AllocateScanBlock(blockSize));
  if (!block) RaiseIoStop(HeapExhaustedError, "FindEndRecord");

  int64_t found = NoEndRecord;
  while (highest >= 0) {
    const int64_t end = highest + static_cast<int64_t>(SignatureSize);
    const int64_t start = end > static_cast<int64_t>(blockSize) ? end - static_cast<int64_t>(blockSize) : 0;
    const std::size_t length = static_cast<std::size_t>(end - start);
    SeekFile(ArchiveFile, start);
    ReadComplete(ArchiveFile, block.get(), length);
    const int64_t offset = LastSignatureIn(block.get(), length);
    if (offset >= 0) {
      found = start + offset;
      break;
    }
    highest = start - 1;  // the next block ends 3 bytes into this one
  }
  EndRecordPosition = found;
  return found;
}

// EndRec receives whatever the 22-byte read delivers: on a short read the
// bytes that arrived replace the first bytes of the record as it was.
ZipStatus ReadEndRecord(int64_t position) {
  CentralStart = 0;
  SeekFile(ArchiveFile, position);
  uint8_t bytes[EndRecordSize];
  EncodeEndRecord(EndRec, bytes);
  const CountedRead result = ReadCounted(ArchiveFile, bytes, EndRecordSize);
  EndRec = DecodeEndRecord(bytes);
  if (result.Error != 0) return static_cast<ZipStatus>(result.Error);
  if (result.Count < EndRecordSize) return StatusShortRecord;
  if (EndRec.Signature != EndSignature) return StatusBadSignature;
  CentralStart = EndRec.CentralOffset;
  NextEntryPos = CentralStart;
  return StatusOk;
}

}  // namespace zipdir
