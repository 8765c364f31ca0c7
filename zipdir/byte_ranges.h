// The byte-range syntax of HTTP: the Range header a request sends, the
// Content-Range header an answer carries, and the multipart/byteranges body
// that answers a request for several ranges at once. Pure functions over
// text: no transfer happens here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zipdir {

// A run of bytes of a remote file: Length bytes from Offset.
struct ByteSpan {
  int64_t Offset = 0;
  int64_t Length = 0;
};

// The Range header's value for the spans, in the order given:
// "bytes=0-99,4096-4195". Every span has a Length of at least 1.
std::string RangeHeaderValue(std::span<const ByteSpan> spans);

// The Range header's value for the last length bytes of the file,
// whatever its size: "bytes=-65536". length is at least 1.
std::string SuffixRangeValue(int64_t length);

// A Content-Range header: "bytes FIRST-LAST/TOTAL", or "bytes */TOTAL" from
// an answer that could not serve the range asked (then First and Last are -1).
// A total of "*" (the size unknown to the server) is -1.
struct ContentRange {
  int64_t First = -1;
  int64_t Last = -1;
  int64_t Total = -1;
};

// Reads a Content-Range value. False when it is not one: another unit than
// bytes, a number that is missing, not decimal or past INT64_MAX, LAST below
// FIRST, or TOTAL not above LAST.
bool ParseContentRange(std::string_view value, ContentRange& range);

// The boundary parameter of a Content-Type of "multipart/byteranges"
// (quoted or not); empty when the type is another or the boundary is missing
// or longer than the 70 characters a boundary may have.
std::string MultipartBoundary(std::string_view contentType);

// One part of a multipart/byteranges body: the range its Content-Range
// names and its bytes, a view into the body.
struct BytePart {
  ContentRange Range;
  std::string_view Data;
};

// The most header bytes one part may carry before its data; a part's
// headers are a Content-Type and a Content-Range, some 100 bytes.
inline constexpr std::size_t MaxPartHeaderBytes = 4096;

// Splits a multipart/byteranges body into its parts. Each part's length is
// taken from its Content-Range, not from a search for the boundary, so data
// that happens to hold the boundary's text is read as data; the CRLF after
// a part's data is required, so a part cut short is not read as another
// with a bare line end. Header lines may end in a bare LF. The body may have
// a preamble of at most MaxPartHeaderBytes and any epilogue after the closing
// delimiter. False when the body is not such a body: no delimiter, a part
// without a valid Content-Range or whose data is cut short or not followed by
// a delimiter, headers longer than MaxPartHeaderBytes, more than maxParts
// parts, or no closing delimiter.
bool ParseMultipartByteRanges(std::string_view body, std::string_view boundary, std::size_t maxParts,
                              std::vector<BytePart>& parts);

}  // namespace zipdir
