// The detail screen's pure routines, over every value they distinguish.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marlune/entry_details.h"

namespace marlune {
namespace {

TEST(HostSystemName, EveryCode) {
  const std::vector<std::string> names = {
      "MS-DOS or OS/2 ( F.A.T. file system )", "Amiga", "VAX/VMS", "*nix", "VM/CMS", "Atari ST",
      "OS/2 H.P. File system.", "Macintosh", "Z-system", "CP/M"};
  for (uint16_t code = 0; code < names.size(); ++code) EXPECT_EQ(HostSystemName(code), names[code]);
  for (const uint16_t code : {10, 11, 19, 30, 255, 256, 65535}) {
    EXPECT_EQ(HostSystemName(code), "un-defined operating system") << code;
  }
}

TEST(PercentSaved, ValuesAroundTheEdges) {
  EXPECT_DOUBLE_EQ(PercentSaved(300, 1000), 70.0);
  EXPECT_DOUBLE_EQ(PercentSaved(0, 1000), 100.0);
  EXPECT_DOUBLE_EQ(PercentSaved(1000, 1000), 0.0);
  EXPECT_DOUBLE_EQ(PercentSaved(3, 8), 62.5);
  // True halves come out as exact halves, so that rounding takes them away
  // from zero (1 - 17/40 taken in two steps gives 57.49999999999999).
  EXPECT_EQ(PercentSaved(17, 40), 57.5);
  EXPECT_EQ(PercentSaved(31, 40), 22.5);
  EXPECT_EQ(PercentSaved(41, 40), -2.5);
  EXPECT_DOUBLE_EQ(PercentSaved(105, 100), -5.0);
  EXPECT_LT(PercentSaved(1001, 1000), 0.0);
  EXPECT_DOUBLE_EQ(PercentSaved(4294967295u, 4294967295u), 0.0);
  EXPECT_DOUBLE_EQ(PercentSaved(1000000000u, 4000000000u), 75.0);
  EXPECT_DOUBLE_EQ(PercentSaved(0, 0), 0.0);
  EXPECT_DOUBLE_EQ(PercentSaved(4294967295u, 0), 0.0);
}

}  // namespace
}  // namespace marlune
