// Windows past 255 rows or columns, in a terminal read back through libvterm:
// the window is the size the terminal says, so a listing fills 300 rows one
// entry a row, and a row of 300 columns takes a name of 264 columns unwrapped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/viewer_run.h"
#include "tests/support/zip_fixture.h"

namespace viewertest {
namespace {

using testsupport::CentralEntry;
using testsupport::DirectoryArchive;
using testsupport::TempFile;

// 100 columns, 300 rows: after a listing of 400 entries the window shows the
// end of it, each entry on a row of its own, in order, down to the last, then
// the closing rule and the message.
TEST(LargeWindow, AListingFillsThreeHundredRows) {
  std::vector<CentralEntry> entries(400);
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].Name = "file" + std::to_string(i) + ".txt";
  TempFile file(DirectoryArchive(entries));
  TerminalRun run(Program::Velnor, file.Directory, 300, {}, 100);
  ASSERT_TRUE(run.AtSummaryPause());
  run.Session.SendKeys(" ");
  ASSERT_TRUE(run.EndsWith("End of demo.. no errors", 0));
  std::vector<int> shown;  // the entry on each row that shows one, top to bottom
  int firstRow = 0;
  for (int row = 1; row <= 300; ++row) {
    const std::string text = run.Session.RowText(row);
    if (text.rfind("file", 0) != 0) continue;
    if (firstRow == 0) firstRow = row;
    EXPECT_EQ(row, firstRow + static_cast<int>(shown.size())) << text;
    shown.push_back(std::stoi(text.substr(4)));
  }
  ASSERT_GT(shown.size(), 290u);
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], 400 - static_cast<int>(shown.size() - i));
  EXPECT_EQ(run.Session.RowText(firstRow + static_cast<int>(shown.size()) + 2), "End of demo.. no errors")
      << run.Session.ScreenText();
}

// 300 columns, 40 rows: the summary's row of a name of 240 characters stands
// on one row of 263 columns.
TEST(LargeWindow, ARowOfThreeHundredColumns) {
  const std::string name = std::string(236, 'n') + ".zip";
  CentralEntry entry;
  entry.Name = "readme.txt";
  TempFile file(DirectoryArchive({entry}), name);
  TerminalRun run(Program::Velnor, file.Directory, 40, {name}, 300);
  ASSERT_TRUE(run.AtBanner());
  run.Session.SendKeys(" ");
  ASSERT_TRUE(run.Session.WaitForText(PausePrompt)) << run.Session.ScreenText();
  ASSERT_TRUE(run.Session.WaitForText("Size of comment")) << run.Session.ScreenText();
  EXPECT_EQ(run.Session.RowText(3), "             For file: " + name);
  EXPECT_EQ(run.Session.RowText(4), "");
  run.Session.SendKeys(" ");
  ASSERT_TRUE(run.EndsWith("End of demo.. no errors", 0));
}

}  // namespace
}  // namespace viewertest
