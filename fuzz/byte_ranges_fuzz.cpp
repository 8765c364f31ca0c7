// Fuzz target: the byte-range syntax that a server's answer brings, on any
// bytes: a Content-Range value, a Content-Type's multipart boundary, and a
// multipart/byteranges body. The first input byte gives the boundary's
// length (up to 15), the bytes after it the boundary, the rest the body.
// Whatever is read must hold: a range's last byte at or after its first and
// below its total, a boundary of 1 to 70 bytes, each part's data inside the
// body and of the length its Content-Range names, no more parts than allowed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "zipdir/byte_ranges.h"

namespace {

void Check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "byte_ranges_fuzz: %s\n", what);
    std::abort();
  }
}

void CheckRange(const zipdir::ContentRange& range) {
  Check(range.First >= 0 || (range.First == -1 && range.Last == -1 && range.Total >= 0), "an unsatisfied range");
  Check(range.Last >= range.First, "a range ending before its start");
  Check(range.Total == -1 || range.Total > range.Last, "a range past its total");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  zipdir::ContentRange range;
  if (zipdir::ParseContentRange(input, range)) CheckRange(range);
  const std::string boundary = zipdir::MultipartBoundary(input);
  Check(boundary.size() <= 70, "a boundary past 70 bytes");

  if (size == 0) return 0;
  const std::size_t length = std::min<std::size_t>(data[0] & 0x0F, size - 1);
  const std::string_view chosen = input.substr(1, length);
  const std::string_view body = input.substr(1 + length);
  constexpr std::size_t MaxParts = 16;
  std::vector<zipdir::BytePart> parts;
  if (!zipdir::ParseMultipartByteRanges(body, chosen, MaxParts, parts)) return 0;
  Check(!chosen.empty(), "a body read without a boundary");
  Check(parts.size() <= MaxParts, "more parts than allowed");
  for (const zipdir::BytePart& part : parts) {
    CheckRange(part.Range);
    Check(part.Range.First >= 0, "a part of no range");
    Check(part.Data.data() >= body.data() && part.Data.data() + part.Data.size() <= body.data() + body.size(),
          "a part's data outside the body");
    Check(static_cast<int64_t>(part.Data.size()) == part.Range.Last - part.Range.First + 1,
          "a part's data not of its range's length");
  }
  return 0;
}
