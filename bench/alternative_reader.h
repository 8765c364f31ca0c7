// Two alternatives to the reader's routines, kept here only to be measured
// against them: a plain search for the end signature (memrchr for each "P"
// and a compare) in place of the vector window search, and an adaptive
// read-ahead (16 KiB after a jump, doubling to 64 KiB while the reads go front
// to back) in place of one fixed 64 KiB buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench::alternative {

// The backward scan for the end signature over the file open on descriptor,
// in page-aligned 256 KiB blocks as the reader reads them, each searched with
// memrchr: the highest position holding the signature, or -1.
int64_t ScanWithMemrchr(int descriptor, int64_t size);

// A file read through the adaptive read-ahead: the reader's ReadCounted with
// the span chosen per refill.
struct AdaptiveFile {
  int Descriptor = -1;
  int64_t Position = 0;
  std::vector<uint8_t> ReadAhead;
  int64_t ReadAheadStart = 0;
  std::size_t ReadAheadLength = 0;
  std::size_t ReadAheadSpan = 0;  // how many bytes the next refill asks for
};

std::size_t ReadCounted(AdaptiveFile& file, void* buffer, std::size_t count);

}  // namespace bench::alternative
