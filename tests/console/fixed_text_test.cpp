// The text of WriteFixed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "frame/field_formatting.h"

namespace {

// Checks a double's fixed-point text against a table of exact strings, then NaN, minus infinity
// and a huge value on their own. Rounding goes by the stored binary value, so only exact ties such
// as 0.125 move away from zero.
TEST(FixedTextTest, RoundsHalfAwayFromZero) {
  struct Case {
    double Value;
    // A negative count acts as zero: 0.5 with -1 gives "1".
    int Decimals;
    const char* Text;
  };
  // A negative value that rounds to zero keeps its sign, but negative zero itself has none. Adding
  // 0.5 and truncating would turn 0.49999999999999994 into 1.
  const Case cases[] = {
      {0.0, 0, "0"},          {0.0, 2, "0.00"},        {2.5, 0, "3"},          {3.5, 0, "4"},
      {-2.5, 0, "-3"},        {0.125, 2, "0.13"},      {-0.125, 2, "-0.13"},   {0.375, 2, "0.38"},
      {1.005, 2, "1.00"},     // 1.00499999999999989...
      {2.675, 2, "2.67"},     // 2.67499999999999982...
      {99.95, 1, "100.0"},    // 99.9500000000000028...
      {9.999, 2, "10.00"},    {999.5, 0, "1000"},     {45.678, 1, "45.7"},    {-0.001, 2, "-0.00"},
      {-0.4, 0, "-0"},        {-0.0, 1, "0.0"},       {12.0, 3, "12.000"},    {100.0, 0, "100"},
      {4294967295.0, 0, "4294967295"},                {1e-300, 2, "0.00"},    {0.5, -1, "1"},
      // Without decimals, halves and the largest whole doubles.
      {0.49999999999999994, 0, "0"},                  {-0.5, 0, "-1"},        {57.5, 0, "58"},
      {9007199254740993.0, 0, "9007199254740992"},    {18446744073709549568.0, 0, "18446744073709549568"},
      {18446744073709551616.0, 0, "18446744073709551616"},
  };
  for (const Case& c : cases) EXPECT_EQ(console::FixedText(c.Value, c.Decimals), c.Text) << c.Value;
  EXPECT_EQ(console::FixedText(std::numeric_limits<double>::quiet_NaN(), 2), "NaN");
  EXPECT_EQ(console::FixedText(-INFINITY, 2), "-Inf");
  // 1e300 has 301 whole digits; only the length is checked, as the nearest double is not exactly
  // that power of ten.
  EXPECT_EQ(console::FixedText(1e300, 0).size(), 301u);
}

}  // namespace
