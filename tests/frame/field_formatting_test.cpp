// The field texts over their edge-case values.
#include "frame/field_formatting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using frame::LetterSet;

// The packed DOS stamp of a date and time: date word high, time word low.
uint32_t Stamp(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
               unsigned second) {
  // The year is kept as years since 1980, in the 7 bits above a 4-bit month and a 5-bit day, so
  // 1980 to 2107 fit. Stamp(1990, 3, 7, 14, 5, 8) gives the date word 10 * 512 + 3 * 32 + 7 =
  // 0x1467 and the time word 0x70A4, together 0x146770A4. Nothing is range-checked, which lets the
  // cases below pack month 13 or hour 25.
  const uint32_t date = ((year - 1980) << 9) | (month << 5) | day;
  // Five bits are left for the seconds, so they are stored halved: 58 becomes 29, and an odd
  // second is lost.
  const uint32_t time = (hour << 11) | (minute << 5) | (second / 2);
  return (date << 16) | time;
}

// Leading zeros stay, and the pair 0x0000000F and 0xF0000000 would expose digits put out in
// reverse order.
TEST(HexLong, EightUpperCaseDigitsMostSignificantFirst) {
  const struct {
    uint32_t Value;
    const char* Text;
  } cases[] = {
      {0, "00000000"},          {0xFFFFFFFF, "FFFFFFFF"}, {0x0000ABCD, "0000ABCD"},
      {0x06054B50, "06054B50"}, {0x1234ABCD, "1234ABCD"}, {0x80000000, "80000000"},
      {0x0000000F, "0000000F"}, {0xF0000000, "F0000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(frame::HexLong(c.Value), c.Text) << c.Value;
}

// A value of three or more digits keeps its first two, not its remainder modulo 100: 207 gives
// "20", not "07".
TEST(TwoDigits, TwoCharactersForEveryValue) {
  const struct {
    uint16_t Value;
    const char* Text;
  } cases[] = {
      {0, "00"},   {7, "07"},   {9, "09"},   {10, "10"},  {63, "63"},
      {99, "99"},  {100, "10"}, {207, "20"}, {65535, "65"},
  };
  for (const auto& c : cases) EXPECT_EQ(frame::TwoDigits(c.Value), c.Text) << c.Value;
}

// Short text gets its blanks on the left, while long text loses its end: "abcdef" in 4 columns is
// "abcd".
TEST(PadLeft, ExactlyTheWidth) {
  const struct {
    const char* Text;
    uint8_t Width;
    const char* Result;
  } cases[] = {
      {"123", 10, "       123"}, {"", 3, "   "},      {"abcdef", 4, "abcd"},
      {"abcd", 4, "abcd"},       {"abc", 0, ""},     {"", 0, ""},
      {" x ", 5, "   x "},       {"a", 1, "a"},
  };
  for (const auto& c : cases) {
    // The width is a uint8_t, which a stream would print as a character; the cast shows it as a
    // number.
    EXPECT_EQ(frame::PadLeft(c.Text, c.Width), c.Result) << '"' << c.Text << "\" " << int(c.Width);
  }
  // 255 is the largest width the type holds, where an 8-bit counter running past the width would
  // wrap.
  EXPECT_EQ(frame::PadLeft("z", 255), std::string(254, ' ') + "z");
  EXPECT_EQ(frame::PadLeft(std::string(300, 'q'), 255), std::string(255, 'q'));
}

// Values from 2147483648 up must show unsigned. A field too narrow keeps the leading digits, as
// PadLeft does: 12345 in 3 columns is "123".
TEST(NumberField, DecimalDigitsRightAligned) {
  const struct {
    uint32_t Value;
    uint8_t Width;
    const char* Text;
  } cases[] = {
      {0, 10, "         0"},         {4294967295u, 10, "4294967295"}, {2147483648u, 10, "2147483648"},
      {12345, 10, "     12345"},     {6789, 10, "      6789"},      {1000000000, 10, "1000000000"},
      {42, 0, ""},                   {12345, 3, "123"},              {0, 1, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(frame::NumberField(c.Value, c.Width), c.Text) << c.Value;
}

// The letters follow the order 0x20, 0x02, 0x01, 0x04, not that of the bit values, so 0x27 gives
// "whrs". Other bits add nothing: 0x120 reads like 0x20.
TEST(AttrLetters, FourBitsInTableOrder) {
  const struct {
    uint32_t Attributes;
    const char* Listing;
    const char* Detail;
  } cases[] = {
      {0x00, "", ""},          {0x20, "w", "A"},         {0x21, "wr", "AR"},
      {0x27, "whrs", "AHRS"},  {0x10, "", ""},           {0x08, "", ""},
      {0x120, "w", "A"},       {0x02, "h", "H"},         {0x04, "s", "S"},
      {0x01, "r", "R"},        {0x06, "hs", "HS"},       {0xFFFFFFFF, "whrs", "AHRS"},
      {0x81ED0000, "", ""},    {0x81A40020, "w", "A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frame::AttrLetters(c.Attributes, LetterSet::Listing), c.Listing) << c.Attributes;
    EXPECT_EQ(frame::AttrLetters(c.Attributes, LetterSet::Detail), c.Detail) << c.Attributes;
  }
}

// The fields are split by bits alone: 0xFFFFFFFF holds month 15, day 31, year 1980 + 127 = 2107,
// hour 31 and minute 63.
TEST(DosStampText, MonthDayYearHourMinute) {
  const struct {
    uint32_t Stamp;
    const char* Text;
  } cases[] = {
      {Stamp(1990, 3, 7, 14, 5, 8), "03-07-90 14:05"},
      {0x00210000, "01-01-80 00:00"},
      {Stamp(1999, 12, 31, 23, 59, 58), "12-31-99 23:59"},
      // Years from 2000 on show modulo 100.
      {Stamp(2000, 1, 1, 0, 0, 0), "01-01-00 00:00"},
      {Stamp(2005, 12, 24, 21, 30, 0), "12-24-05 21:30"},
      {Stamp(2024, 1, 2, 3, 4, 6), "01-02-24 03:04"},
      {Stamp(2099, 6, 15, 12, 0, 0), "06-15-99 12:00"},
      {Stamp(2100, 6, 15, 12, 0, 0), "06-15-00 12:00"},
      {Stamp(2107, 6, 15, 12, 0, 0), "06-15-07 12:00"},
      // Values outside the calendar show as stored.
      {0, "00-00-80 00:00"},
      {0xFFFFFFFF, "15-31-07 31:63"},
      {Stamp(1980, 13, 0, 25, 60, 0), "13-00-80 25:60"},
  };
  for (const auto& c : cases) {
    const std::string text = frame::DosStampText(c.Stamp);
    EXPECT_EQ(text, c.Text) << std::hex << c.Stamp;
    // No stored field exceeds two digits and the year is cut to two, so the text keeps one width.
    EXPECT_EQ(text.size(), 14u);
  }
}

// A code without a name of its own shows as "method" and its number, also in the gaps between
// named codes, such as 11 and 13.
TEST(MethodName, ClassicLaterAndUnknownCodes) {
  const struct {
    uint16_t Code;
    const char* Name;
  } cases[] = {
      {0, "stored"},         {1, "shrunk"},        {2, "compressed 1"}, {3, "compressed 2"},
      {4, "compressed 3"},   {5, "compressed 4"},  {6, "imploded"},     {7, "tokenized"},
      {8, "deflated"},       {9, "deflate64"},     {10, "dcl imploded"}, {12, "bzip2"},
      {14, "lzma"},          {16, "cmpsc"},        {18, "terse"},        {19, "lz77"},
      {93, "zstd"},          {94, "mp3"},          {95, "xz"},           {96, "jpeg"},
      {97, "wavpack"},       {98, "ppmd"},         {99, "aes"},          {11, "method 11"},
      {13, "method 13"},     {15, "method 15"},    {17, "method 17"},    {20, "method 20"},
      {92, "method 92"},     {100, "method 100"},  {65535, "method 65535"},
  };
  for (const auto& c : cases) EXPECT_EQ(frame::MethodName(c.Code), c.Name) << c.Code;
  // The counter is wider than the code, since a uint16_t would wrap from 65535 to 0 and the loop
  // would never end. The limit of 12 is just reached by "method 65535" and "dcl imploded".
  for (uint32_t code = 0; code <= 65535; ++code) {
    ASSERT_LE(frame::MethodName(static_cast<uint16_t>(code)).size(), 12u) << code;
  }
}

}  // namespace
