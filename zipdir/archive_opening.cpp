// Opening an archive: the backward scan for the end-of-central-directory
// signature, the reading and validation of the record found, the Zip64 end
// record, and the data before the archive.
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
bool Zip64InEffect = false;
Zip64EndRecord Zip64EndRec;
int64_t Zip64EndRecordPosition = NoEndRecord;
int64_t BytesBeforeArchive = 0;
uint64_t DirectoryEntries = 0;
ScanWatcher EndRecordScanWatcher = nullptr;

namespace {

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

// A 64-bit offset as a file position: one beyond FarPosition stands there.
int64_t OffsetPosition(uint64_t offset) {
  return offset > static_cast<uint64_t>(FarPosition) ? FarPosition : static_cast<int64_t>(offset);
}

bool SaturatedEndRecord(const EndRecord& end) {
  return end.DiskNumber == Saturated16 || end.StartDisk == Saturated16 ||
         end.DiskEntries == Saturated16 || end.TotalEntries == Saturated16 ||
         end.CentralSize == Saturated32 || end.CentralOffset == Saturated32;
}

// Reads a Zip64 end record at position: 0, 1 for a wrong signature, 2 for
// fewer than 56 bytes, or the I/O error number of the read.
ZipStatus ReadZip64EndRecordAt(int64_t position, Zip64EndRecord& record) {
  SeekFile(ArchiveFile, position, "ReadZip64EndRecord");
  uint8_t bytes[Zip64EndRecordSize];
  const CountedRead result = ReadCounted(ArchiveFile, bytes, sizeof bytes);
  if (result.Error != 0) return static_cast<ZipStatus>(result.Error);
  if (result.Count < sizeof bytes) return StatusShortRecord;
  record = DecodeZip64EndRecord(bytes);
  return record.Signature == Zip64EndSignature ? StatusOk : StatusBadSignature;
}

// Whether a central header signature stands at position; a position too near
// or past the end of the file holds none.
bool CentralSignatureAt(int64_t position) {
  SeekFile(ArchiveFile, position, "FindArchiveStart");
  uint8_t bytes[SignatureSize];
  const CountedRead result = ReadCounted(ArchiveFile, bytes, sizeof bytes);
  if (result.Error != 0) RaiseIoStop(result.Error, "FindArchiveStart");
  return result.Count == sizeof bytes && Le32At(bytes, 0) == CentralSignature;
}

}  // namespace

ZipStatus OpenArchive() {
  const int64_t position = FindEndRecord();
  if (position == ScanStopped) return StatusUserStop;
  if (position == NoEndRecord) return StatusBadSignature;
  ZipStatus status = ReadEndRecord(position);
  if (status != StatusOk) return status;
  status = ReadZip64EndRecord(position);
  if (status != StatusOk) return status;
  FindArchiveStart();
  return StatusOk;
}

// Every position from the size minus 4 down to 0 is examined, highest first,
// and the first that holds the signature wins. The scan starts 4 bytes before
// the end, not 22, so a signature too near the end for a whole record is
// found too, and ReadEndRecord reports the short record. The file is read in
// large blocks from the end backwards and each block searched in memory; the
// watcher, when there is one, hears of each block. A file shorter than 4
// bytes holds no signature.
int64_t FindEndRecord() {
  EndRecordPosition = NoEndRecord;
  ReopenFile(ArchiveFile, "FindEndRecord");
  const int64_t size = FileSize(ArchiveFile, "FindEndRecord");
  int64_t highest = size - static_cast<int64_t>(SignatureSize);  // highest position to examine
  if (highest < 0) return NoEndRecord;

  const std::size_t blockSize =
      static_cast<std::size_t>(size < static_cast<int64_t>(ScanBlockSize) ? size : ScanBlockSize);
  const ScanBlock block(AllocateScanBlock(blockSize));
  if (!block) RaiseIoStop(HeapExhaustedError, "FindEndRecord");

  const ScanWatcher watcher = EndRecordScanWatcher;
  if (watcher != nullptr && !watcher(0, size)) return ScanStopped;
  int64_t found = NoEndRecord;
  while (highest >= 0) {
    const int64_t end = highest + static_cast<int64_t>(SignatureSize);
    const int64_t start = end > static_cast<int64_t>(blockSize) ? end - static_cast<int64_t>(blockSize) : 0;
    const std::size_t length = static_cast<std::size_t>(end - start);
    SeekFile(ArchiveFile, start, "FindEndRecord");
    ReadComplete(ArchiveFile, block.get(), length, "FindEndRecord");
    const int64_t offset = LastSignatureIn(block.get(), length);
    if (offset >= 0) {
      found = start + offset;
      break;
    }
    if (watcher != nullptr && !watcher(size - start, size)) return ScanStopped;
    highest = start - 1;  // the next block ends 3 bytes into this one
  }
  EndRecordPosition = found;
  return found;
}

// EndRec receives whatever the 22-byte read delivers: on a short read the
// bytes that arrived replace the first bytes of the record as it was.
ZipStatus ReadEndRecord(int64_t position) {
  CentralStart = 0;
  Zip64InEffect = false;
  Zip64EndRecordPosition = NoEndRecord;
  BytesBeforeArchive = 0;
  DirectoryEntries = 0;
  SeekFile(ArchiveFile, position, "ReadEndRecord");
  uint8_t bytes[EndRecordSize];
  EncodeEndRecord(EndRec, bytes);
  const CountedRead result = ReadCounted(ArchiveFile, bytes, EndRecordSize);
  EndRec = DecodeEndRecord(bytes);
  if (result.Error != 0) return static_cast<ZipStatus>(result.Error);
  if (result.Count < EndRecordSize) return StatusShortRecord;
  if (EndRec.Signature != EndSignature) return StatusBadSignature;
  CentralStart = EndRec.CentralOffset;
  NextEntryPos = CentralStart;
  DirectoryEntries = EndRec.TotalEntries;
  return StatusOk;
}

// The locator is looked for only when the classic record says that a value
// did not fit. Data before the archive moves the Zip64 end record away from
// the offset the locator gives; it then stands right before the locator, as
// writers put it.
ZipStatus ReadZip64EndRecord(int64_t endRecordPosition) {
  const int64_t locatorPosition = endRecordPosition - static_cast<int64_t>(Zip64LocatorSize);
  if (!SaturatedEndRecord(EndRec) || locatorPosition < 0) return StatusOk;
  SeekFile(ArchiveFile, locatorPosition, "ReadZip64EndRecord");
  uint8_t bytes[Zip64LocatorSize];
  const CountedRead result = ReadCounted(ArchiveFile, bytes, sizeof bytes);
  if (result.Error != 0) return static_cast<ZipStatus>(result.Error);
  const Zip64Locator locator = DecodeZip64Locator(bytes);
  if (result.Count < sizeof bytes || locator.Signature != Zip64LocatorSignature) return StatusOk;

  Zip64EndRecord record;
  int64_t position = OffsetPosition(locator.Zip64EndOffset);
  ZipStatus status = ReadZip64EndRecordAt(position, record);
  const int64_t beforeLocator = locatorPosition - static_cast<int64_t>(Zip64EndRecordSize);
  if ((status == StatusBadSignature || status == StatusShortRecord) && beforeLocator >= 0 &&
      beforeLocator != position) {
    Zip64EndRecord candidate;
    const ZipStatus candidateStatus = ReadZip64EndRecordAt(beforeLocator, candidate);
    if (candidateStatus == StatusOk) {
      status = StatusOk;
      record = candidate;
      position = beforeLocator;
    } else if (candidateStatus != StatusBadSignature && candidateStatus != StatusShortRecord) {
      status = candidateStatus;
    }
  }
  if (status != StatusOk) return status;
  Zip64InEffect = true;
  Zip64EndRec = record;
  Zip64EndRecordPosition = position;
  CentralStart = OffsetPosition(record.CentralOffset);
  NextEntryPos = CentralStart;
  DirectoryEntries = record.TotalEntries;
  return StatusOk;
}

void FindArchiveStart() {
  if (DirectoryEntries == 0 || CentralSignatureAt(CentralStart)) return;
  // The directory ends where the (Zip64) end record begins.
  const int64_t directoryEnd = Zip64InEffect ? Zip64EndRecordPosition : EndRecordPosition;
  const uint64_t directorySize = Zip64InEffect ? Zip64EndRec.CentralSize : EndRec.CentralSize;
  if (directorySize > static_cast<uint64_t>(directoryEnd)) return;
  const int64_t start = directoryEnd - static_cast<int64_t>(directorySize);
  if (start <= CentralStart || !CentralSignatureAt(start)) return;
  BytesBeforeArchive = start - CentralStart;
  CentralStart = start;
  NextEntryPos = start;
}

}  // namespace zipdir
