// The detail screen's pure routines, over every value they distinguish.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "marlune/detail_viewer.h"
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

// The piped text of what show writes through the console.
std::string ShownText(void (*show)()) {
  std::fflush(stdout);
  std::FILE* output = std::tmpfile();
  const int saved = dup(STDOUT_FILENO);
  dup2(fileno(output), STDOUT_FILENO);
  console::StartConsole();
  show();
  console::FlushConsole();
  console::RestoreConsole();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string text;
  std::rewind(output);
  for (int byte; (byte = std::fgetc(output)) != EOF;) text += static_cast<char>(byte);
  std::fclose(output);
  return text;
}

// The details shown are those of the entry passed, whatever CurrentEntry
// holds: its name, its flags as its own method reads them, its sizes.
TEST(ShowEntryDetails, TheEntryPassedNotCurrentEntry) {
  CurrentEntry = zipdir::EntryRecord{};
  CurrentEntry.Header.Flags = 0x0001;
  CurrentEntry.Header.Method = 6;
  CurrentEntry.Name.Assign("current.txt");
  CurrentEntry.UncompressedSize = 777;
  static zipdir::EntryRecord other;
  other.Header.Signature = zipdir::CentralSignature;
  other.Header.Flags = 0x0002;
  other.Header.Method = 8;
  other.Name.Assign("other.txt");
  other.CompressedSize = 40;
  other.UncompressedSize = 100;
  const std::string text = ShownText([] { ShowEntryDetails(EntryHeading{"archive.zip", 1, 1}, other); });
  EXPECT_NE(text.find("           General purpose  : 2 Maximum compression\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("           Compression      : deflated\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("           Uncompressed size: 100\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("           FileName         : other.txt\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("current.txt"), std::string::npos) << text;
  EXPECT_EQ(text.find("Encrupted"), std::string::npos) << text;
  EXPECT_EQ(text.find("Shannon-Fano"), std::string::npos) << text;
  EXPECT_EQ(text.find("777"), std::string::npos) << text;
}

}  // namespace
}  // namespace marlune
