// Opening an archive: the backward scan for the end-of-central-directory
// signature and the reading and validation of the record found.
#include "zipdir/archive_opening.h"

#include <cstring>
#include <memory>
#include <new>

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

// The highest offset in block[0, length) at which the signature begins and
// ends inside the block, or -1.
int64_t LastSignatureIn(const uint8_t* block, std::size_t length) {
  std::size_t candidates = length - (SignatureSize - 1);  // offsets 0 .. length-4
  while (candidates > 0) {
    const void* found = memrchr(block, EndSignatureBytes[0], candidates);
    if (found == nullptr) return -1;
    const std::size_t offset = static_cast<std::size_t>(static_cast<const uint8_t*>(found) - block);
    if (std::memcmp(block + offset, EndSignatureBytes, SignatureSize) == 0) {
      return static_cast<int64_t>(offset);
    }
    candidates = offset;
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
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[blockSize]);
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
