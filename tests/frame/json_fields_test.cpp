// The texts of the JSON records' time and mode fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/json_output.h"
#include "frame/json_records.h"

namespace {

// Turns a refused stamp into the word "null", so one table can hold good and bad stamps alike. The
// buffer's 20 bytes leave one spare beyond the 19 characters of a full stamp.
std::string DosStamp(uint16_t date, uint16_t time) {
  char text[20];
  std::size_t length = 0;
  return frame::DosStampIso(date, time, text, length) ? std::string(text, length) : "null";
}

// Packs without masking, so month 13 or day 0 reaches the code under test as given. Years run from
// 1980 to 2107, seven bits: Date(1990, 3, 7) is 10 << 9 | 3 << 5 | 7, or 5223.
uint16_t Date(unsigned year, unsigned month, unsigned day) {
  return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// The last field counts steps of two seconds: 4 gives :08, 29 gives :58, and 30 still fits its
// five bits but means 60 seconds.
uint16_t Time(unsigned hour, unsigned minute, unsigned twoSeconds) {
  return static_cast<uint16_t>(hour << 11 | minute << 5 | twoSeconds);
}

// Numbers as the records write them: every count of digits, and both ends
// of each, up to the largest 64-bit value.
TEST(JsonFields, NumbersOfEveryLength) {
  std::vector<uint64_t> values = {0, UINT64_MAX};
  // The bound keeps power * 10 within 64 bits. The last pass has power at 10^18, so the values of
  // twenty digits have to be added by hand.
  for (uint64_t power = 1; power <= UINT64_MAX / 10; power *= 10) {
    for (const uint64_t value : {power - 1, power, power + 1, power * 10 - 1}) values.push_back(value);
  }
  values.push_back(10000000000000000000ULL);
  values.push_back(18446744073709551614ULL);
  for (const uint64_t value : values) {
    char text[24];
    // The length comes from the returned end, so the text needs no terminating zero.
    const char* end = frame::JsonPutNumber(text, value);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(end - text)), std::to_string(value));
  }
}

TEST(JsonFields, DosStamps) {
  struct Case {
    uint16_t Date, Time;
    const char* Text;
  };
  const Case cases[] = {
      {Date(1990, 3, 7), Time(14, 5, 4), "1990-03-07T14:05:08"},
      {Date(1980, 1, 1), Time(0, 0, 0), "1980-01-01T00:00:00"},
      {Date(2107, 12, 31), Time(23, 59, 29), "2107-12-31T23:59:58"},
      {Date(2024, 2, 29), Time(12, 0, 0), "2024-02-29T12:00:00"},
      {Date(2023, 2, 29), Time(12, 0, 0), "null"},  // not a leap year
      {Date(2000, 2, 29), Time(12, 0, 0), "2000-02-29T12:00:00"},
      {Date(2100, 2, 29), Time(12, 0, 0), "null"},
      {Date(2024, 4, 31), Time(12, 0, 0), "null"},
      {Date(2024, 0, 1), Time(12, 0, 0), "null"},
      {Date(2024, 13, 1), Time(12, 0, 0), "null"},
      {Date(2024, 1, 0), Time(12, 0, 0), "null"},
      {0, 0, "null"},  // month 0, day 0: the stamp of no date at all
      {Date(2024, 1, 1), Time(24, 0, 0), "null"},
      {Date(2024, 1, 1), Time(23, 60, 0), "null"},
      {Date(2024, 1, 1), Time(23, 59, 30), "null"},  // 60 seconds
  };
  for (const Case& c : cases) EXPECT_EQ(DosStamp(c.Date, c.Time), c.Text) << c.Date << " " << c.Time;
}

TEST(JsonFields, UtcTimes) {
  struct Case {
    int64_t Seconds;
    uint32_t Ticks;
    const char* Text;
  };
  // A fraction appears only when Ticks isn't 0, padded to seven digits: 5 becomes .0000005.
  // Negative seconds count back from 1970, so -1 must land in the day before.
  const Case cases[] = {
      {0, 0, "1970-01-01T00:00:00Z"},
      {1714979290, 0, "2024-05-06T07:08:10Z"},
      {1714979290, 1234567, "2024-05-06T07:08:10.1234567Z"},
      {1714979290, 5, "2024-05-06T07:08:10.0000005Z"},
      {951782400, 0, "2000-02-29T00:00:00Z"},
      {-1, 0, "1969-12-31T23:59:59Z"},
      {-2147483648, 0, "1901-12-13T20:45:52Z"},
      {2147483647, 0, "2038-01-19T03:14:07Z"},
      {-11644473600, 0, "1601-01-01T00:00:00Z"},
      {253402300800, 0, "10000-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) {
    char text[40];
    EXPECT_EQ(std::string(text, frame::UtcIso(c.Seconds, c.Ticks, text)), c.Text) << c.Seconds;
  }
}

TEST(JsonFields, UnixModes) {
  struct Case {
    uint16_t Mode;
    const char* Text;
  };
  // With the execute bit, set-ID shows as s and sticky as t; without it they are capitals, as in
  // 0102644 and 041776. A mode without type bits, 0600, starts with "?".
  const Case cases[] = {
      {0100644, "-rw-r--r--"}, {040755, "drwxr-xr-x"}, {0120777, "lrwxrwxrwx"},
      {0104755, "-rwsr-xr-x"}, {0102644, "-rw-r-Sr--"}, {041777, "drwxrwxrwt"},
      {041776, "drwxrwxrwT"}, {010600, "prw-------"}, {020620, "crw--w----"},
      {060660, "brw-rw----"}, {0140755, "srwxr-xr-x"}, {0600, "?rw-------"},
  };
  for (const Case& c : cases) {
    // Exactly the ten characters, with no room for a terminator, hence the explicit count below.
    char text[10];
    frame::UnixModeText(c.Mode, text);
    EXPECT_EQ(std::string(text, 10), c.Text) << std::oct << c.Mode;
  }
}

}  // namespace
