// The byte-range syntax of HTTP: ranges written into a Range header, read
// back from a Content-Range header, and the parts of a multipart/byteranges
// body, each bounded in what it reads.
#include "zipdir/byte_ranges.h"

#include <cstdint>
#include <limits>

#include "zipdir/http_text.h"

namespace zipdir {

namespace {

// Reads the decimal number at the front of text and moves past it. False when
// no digit stands there or the number passes INT64_MAX.
bool TakeNumber(std::string_view& text, int64_t& number) {
  std::size_t digits = 0;
  uint64_t value = 0;
  constexpr uint64_t Limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    const uint64_t digit = static_cast<uint64_t>(text[digits] - '0');
    if (value > (Limit - digit) / 10) return false;
    value = value * 10 + digit;
    ++digits;
  }
  if (digits == 0) return false;
  text.remove_prefix(digits);
  number = static_cast<int64_t>(value);
  return true;
}

bool TakeChar(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// Moves past one line end, CRLF or a bare LF; false when none stands there.
bool TakeLineEnd(std::string_view& text) {
  if (text.starts_with("\r\n")) {
    text.remove_prefix(2);
    return true;
  }
  return TakeChar(text, '\n');
}

// Moves past "--" and the boundary at the front of text, then past the line
// end that follows it (transport padding of spaces and tabs before it
// allowed), or past "--" when it is the closing delimiter. closing tells
// which it was. False when text does not begin with a delimiter.
bool TakeDelimiter(std::string_view& text, std::string_view boundary, bool& closing) {
  if (!text.starts_with("--") || !text.substr(2).starts_with(boundary)) return false;
  text.remove_prefix(2 + boundary.size());
  closing = text.starts_with("--");
  if (closing) {
    text.remove_prefix(2);
    return true;
  }
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return TakeLineEnd(text);
}

// Reads a part's header lines up to the empty line that ends them and gives
// its Content-Range. False when the lines run past MaxPartHeaderBytes or
// the body's end, or hold no valid Content-Range.
bool TakePartHeaders(std::string_view& text, ContentRange& range) {
  bool found = false;
  const std::size_t available = text.size();
  for (;;) {
    if (available - text.size() > MaxPartHeaderBytes) return false;
    const std::size_t end = text.substr(0, MaxPartHeaderBytes + 1).find('\n');
    if (end == std::string_view::npos) return false;
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) return found && available - text.size() <= MaxPartHeaderBytes;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    if (EqualsIgnoringCase(TrimmedSpaces(line.substr(0, colon)), "content-range")) {
      if (found || !ParseContentRange(line.substr(colon + 1), range) || range.First < 0) return false;
      found = true;
    }
  }
}

}  // namespace

std::string RangeHeaderValue(std::span<const ByteSpan> spans) {
  std::string value = "bytes=";
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (i > 0) value += ',';
    value += std::to_string(spans[i].Offset);
    value += '-';
    value += std::to_string(spans[i].Offset + spans[i].Length - 1);
  }
  return value;
}

std::string SuffixRangeValue(int64_t length) { return "bytes=-" + std::to_string(length); }

bool ParseContentRange(std::string_view value, ContentRange& range) {
  std::string_view text = TrimmedSpaces(value);
  if (text.size() < 6 || !EqualsIgnoringCase(text.substr(0, 5), "bytes") || (text[5] != ' ' && text[5] != '\t')) {
    return false;
  }
  text = TrimmedSpaces(text.substr(6));
  ContentRange read;
  if (!TakeChar(text, '*')) {
    if (!TakeNumber(text, read.First) || !TakeChar(text, '-') || !TakeNumber(text, read.Last)) return false;
    // A range that ends at INT64_MAX has a length past it.
    if (read.Last < read.First || read.Last == std::numeric_limits<int64_t>::max()) return false;
  }
  if (!TakeChar(text, '/')) return false;
  if (!TakeChar(text, '*')) {
    if (!TakeNumber(text, read.Total) || read.Total <= read.Last) return false;
  } else if (read.First < 0) {
    return false;  // "bytes */*" tells nothing
  }
  if (!text.empty()) return false;
  range = read;
  return true;
}

std::string MultipartBoundary(std::string_view contentType) {
  const std::size_t semicolon = contentType.find(';');
  if (!EqualsIgnoringCase(TrimmedSpaces(contentType.substr(0, semicolon)), "multipart/byteranges")) return {};
  std::string_view parameters = semicolon == std::string_view::npos ? "" : contentType.substr(semicolon + 1);
  while (!parameters.empty()) {
    const std::size_t end = parameters.find(';');
    const std::string_view parameter = TrimmedSpaces(parameters.substr(0, end));
    parameters = end == std::string_view::npos ? "" : parameters.substr(end + 1);
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos || !EqualsIgnoringCase(TrimmedSpaces(parameter.substr(0, equals)), "boundary")) {
      continue;
    }
    std::string_view boundary = TrimmedSpaces(parameter.substr(equals + 1));
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
      boundary = boundary.substr(1, boundary.size() - 2);
    }
    if (boundary.empty() || boundary.size() > 70) return {};
    return std::string(boundary);
  }
  return {};
}

bool ParseMultipartByteRanges(std::string_view body, std::string_view boundary, std::size_t maxParts,
                              std::vector<BytePart>& parts) {
  parts.clear();
  if (boundary.empty()) return false;
  // The first delimiter stands at the body's start or at the start of a line
  // of a short preamble.
  std::string_view text = body;
  bool closing = false;
  for (;;) {
    if (body.size() - text.size() > MaxPartHeaderBytes) return false;
    if (TakeDelimiter(text, boundary, closing)) break;
    const std::size_t end = text.substr(0, MaxPartHeaderBytes + 1).find('\n');
    if (end == std::string_view::npos) return false;
    text.remove_prefix(end + 1);
  }
  while (!closing) {
    if (parts.size() == maxParts) return false;
    BytePart part;
    if (!TakePartHeaders(text, part.Range)) return false;
    const int64_t length = part.Range.Last - part.Range.First + 1;
    if (length < 0 || static_cast<uint64_t>(length) > text.size()) return false;
    part.Data = text.substr(0, static_cast<std::size_t>(length));
    text.remove_prefix(static_cast<std::size_t>(length));
    // The line end before a delimiter is CRLF, strictly: a part one byte
    // short whose data ends in CR is not read as a part with a bare LF.
    if (!text.starts_with("\r\n")) return false;
    text.remove_prefix(2);
    if (!TakeDelimiter(text, boundary, closing)) return false;
    parts.push_back(part);
  }
  return true;
}

}  // namespace zipdir
