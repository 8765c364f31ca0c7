// The byte-range syntax of HTTP: Range values, Content-Range values, the
// multipart boundary and multipart/byteranges bodies, well formed and not.
#include "zipdir/byte_ranges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zipdir::BytePart;
using zipdir::ByteSpan;
using zipdir::ContentRange;
using zipdir::MultipartBoundary;
using zipdir::ParseContentRange;
using zipdir::ParseMultipartByteRanges;

// A span is a start and a length, while the header names the last byte inclusively, start + length
// - 1: {0, 100} becomes 0-99 and the single byte at 4096 becomes 4096-4096. The span at 1 << 40
// fails if the sum is made in 32 bits.
TEST(RangeHeader, NamesEachSpanByItsFirstAndLastByte) {
  const ByteSpan spans[] = {{0, 100}, {4096, 1}, {1LL << 40, 10}};
  EXPECT_EQ(zipdir::RangeHeaderValue(spans), "bytes=0-99,4096-4096,1099511627776-1099511627785");
  // A suffix range carries a count of bytes from the file's end, so the number goes out as given,
  // with no 1 taken off.
  EXPECT_EQ(zipdir::SuffixRangeValue(65557), "bytes=-65557");
}

struct ContentRangeCase {
  const char* Value;
  bool Valid;
  ContentRange Range;
};

class ContentRanges : public testing::TestWithParam<ContentRangeCase> {};

TEST_P(ContentRanges, AreReadOrRefused) {
  const ContentRangeCase& c = GetParam();
  // Seeded with a 7 that no accepted case expects as First, so a parser that writes First before
  // it refuses the value is caught below.
  ContentRange range{7, 7, 7};
  ASSERT_EQ(ParseContentRange(c.Value, range), c.Valid) << c.Value;
  if (!c.Valid) {
    EXPECT_EQ(range.First, 7) << "a refused value leaves the range alone";
    return;
  }
  EXPECT_EQ(range.First, c.Range.First);
  EXPECT_EQ(range.Last, c.Range.Last);
  EXPECT_EQ(range.Total, c.Range.Total);
}

// In an accepted value -1 stands for a "*", in place of the span or of the total. Last has to lie
// below Total, so 0-999/999 is refused. A Last of 9223372036854775807 is refused even with the
// total unknown: a file holding that byte would have a size that does not fit int64_t.
INSTANTIATE_TEST_SUITE_P(
    Values, ContentRanges,
    testing::Values(ContentRangeCase{"bytes 0-99/1000", true, {0, 99, 1000}},
                    ContentRangeCase{"  Bytes 900-999/1000 ", true, {900, 999, 1000}},
                    ContentRangeCase{"bytes 5-5/*", true, {5, 5, -1}},
                    ContentRangeCase{"bytes */1000", true, {-1, -1, 1000}},
                    ContentRangeCase{"bytes */0", true, {-1, -1, 0}},
                    ContentRangeCase{"bytes 0-9223372036854775806/9223372036854775807", true,
                                     {0, 9223372036854775806, 9223372036854775807}},
                    ContentRangeCase{"bytes 0-9223372036854775807/*", false, {}},
                    ContentRangeCase{"bytes 0-99/9223372036854775808", false, {}},
                    ContentRangeCase{"bytes */*", false, {}},
                    ContentRangeCase{"bytes 10-9/1000", false, {}},
                    ContentRangeCase{"bytes 0-999/999", false, {}},
                    ContentRangeCase{"bytes 0-99", false, {}},
                    ContentRangeCase{"bytes -1-99/1000", false, {}},
                    ContentRangeCase{"bytes 0-99/1000 trailing", false, {}},
                    ContentRangeCase{"items 0-99/1000", false, {}},
                    ContentRangeCase{"bytes=0-99/1000", false, {}}, ContentRangeCase{"", false, {}}));

// An empty result is the one sign of failure, so "boundary=" with nothing after it reads the same
// as no boundary at all. The type and the parameter name match in either case, quotes are taken
// off, and 71 characters are one more than a multipart boundary may have.
TEST(MultipartBoundaryOf, ComesFromAByterangesContentTypeOnly) {
  EXPECT_EQ(MultipartBoundary("multipart/byteranges; boundary=THIS"), "THIS");
  EXPECT_EQ(MultipartBoundary("Multipart/ByteRanges;charset=x; BOUNDARY=\"quoted one\""), "quoted one");
  EXPECT_EQ(MultipartBoundary("multipart/mixed; boundary=THIS"), "");
  EXPECT_EQ(MultipartBoundary("multipart/byteranges"), "");
  EXPECT_EQ(MultipartBoundary("multipart/byteranges; boundary="), "");
  EXPECT_EQ(MultipartBoundary("multipart/byteranges; boundary=" + std::string(71, 'b')), "");
  EXPECT_EQ(MultipartBoundary("application/zip"), "");
}

// A part as a server writes it, with the line before its delimiter.
std::string Part(const std::string& range, const std::string& data) {
  // The CRLF in front belongs to the delimiter and not to the data before it, so parts can be
  // joined directly and each one's data still ends where its range says.
  return "\r\n--B\r\nContent-Type: application/zip\r\nContent-Range: bytes " + range + "\r\n\r\n" + data;
}
const std::string Closing = "\r\n--B--\r\n";

TEST(MultipartBodies, GiveTheirPartsByTheLengthsTheirRangesName) {
  // The second part's data holds the delimiter's text itself.
  const std::string tricky = "ab\r\n--B\r\ncd";
  // The range 50-60 names 11 bytes, just the length of tricky (2 + 2 + 3 + 2 + 2). A parser that
  // searched for the next delimiter instead of counting would end the part after "ab".
  const std::string body = Part("0-3/100", "PK\x03\x04") + Part("50-60/100", tricky) + Closing + "epilogue";
  std::vector<BytePart> parts;
  ASSERT_TRUE(ParseMultipartByteRanges(body, "B", 10, parts));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].Range.First, 0);
  EXPECT_EQ(parts[0].Data, "PK\x03\x04");
  EXPECT_EQ(parts[1].Range.First, 50);
  EXPECT_EQ(parts[1].Range.Total, 100);
  EXPECT_EQ(parts[1].Data, tricky);
}

TEST(MultipartBodies, AllowAPreambleBareLineEndsAndPadding) {
  // The delimiter line and the header end in a bare LF, the delimiter has blanks after it, and
  // nothing follows the closing one. The bound of 1 passed below is reached but not exceeded.
  const std::string body =
      "a preamble line\n--B  \nContent-Range: bytes 0-1/2\n\nok\r\n--B--";
  std::vector<BytePart> parts;
  ASSERT_TRUE(ParseMultipartByteRanges(body, "B", 1, parts));
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].Data, "ok");
}

struct BadBody {
  const char* Why;
  std::string Body;
};

class BadMultipartBodies : public testing::TestWithParam<BadBody> {};

TEST_P(BadMultipartBodies, AreRefused) {
  std::vector<BytePart> parts;
  EXPECT_FALSE(ParseMultipartByteRanges(GetParam().Body, "B", 2, parts)) << GetParam().Why;
}

// The two "one byte short" bodies are the same bytes seen two ways: three bytes are named, so the
// CR is taken as data and a lone LF is left before the closing delimiter. That LF must not pass
// for the line end there, though a bare LF is accepted after a header line. "More parts than asked
// for" has three against the bound of 2 in the test above.
INSTANTIATE_TEST_SUITE_P(
    Bodies, BadMultipartBodies,
    testing::Values(
        BadBody{"empty", ""}, BadBody{"no delimiter", "just bytes\r\n"},
        BadBody{"no closing delimiter", Part("0-1/9", "ab")},
        BadBody{"cut in its data", Part("0-9/10", "abc")},
        BadBody{"data one byte short", Part("0-2/9", "ab") + Closing},
        BadBody{"data one byte long", Part("0-1/9", "abc") + Closing},
        BadBody{"data one byte short, its last byte a CR", Part("0-2/9", "ab\r") + "\n--B--\r\n"},
        BadBody{"no Content-Range", "\r\n--B\r\nContent-Type: application/zip\r\n\r\nab" + Closing},
        BadBody{"two Content-Ranges", "\r\n--B\r\nContent-Range: bytes 0-1/9\r\nContent-Range: bytes 0-1/9\r\n\r\nab" +
                                          Closing},
        BadBody{"an unsatisfied range as a part", Part("*/9", "") + Closing},
        BadBody{"a header line without a colon", "\r\n--B\r\nContent-Range bytes 0-1/9\r\n\r\nab" + Closing},
        BadBody{"headers past their bound",
                "\r\n--B\r\nX-Padding: " + std::string(5000, 'x') + "\r\nContent-Range: bytes 0-1/9\r\n\r\nab" + Closing},
        BadBody{"a preamble past its bound", std::string(5000, 'p') + Part("0-1/9", "ab") + Closing},
        BadBody{"more parts than asked for", Part("0-0/9", "a") + Part("1-1/9", "b") + Part("2-2/9", "c") + Closing},
        BadBody{"another boundary", "\r\n--C\r\nContent-Range: bytes 0-1/9\r\n\r\nab\r\n--C--"}));

}  // namespace
