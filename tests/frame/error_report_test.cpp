// The I/O stop's report in a terminal: "Runtime error NNN at Routine." comes
// in the start-up attribute, whatever the screen was last written in (velnor's
// listing header is bright), and the terminal is restored after it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/viewer_run.h"
#include "tests/support/zip_fixture.h"

namespace viewertest {
namespace {

using testsupport::CentralEntry;
using testsupport::DirectoryArchive;
using testsupport::TempFile;

TEST(ErrorReport, ComesInTheStartupAttributeAfterTheBrightHeader) {
  // The first entry's name is said to be 300 bytes long, and the file ends
  // 22 bytes after its header: the walk stops at ReadNextEntry with error 100.
  CentralEntry entry;
  entry.Name = "cut.txt";
  entry.DeclaredNameLength = 300;
  TempFile file(DirectoryArchive({entry}));
  TerminalRun run(Program::Velnor, file.Directory);
  ASSERT_TRUE(run.AtSummaryPause());
  run.Session.SendKeys(" ");
  const std::string message = "Runtime error 100 at ReadNextEntry.";
  ASSERT_TRUE(run.EndsWith(message, 100));
  int row = 0;
  for (int r = 1; r <= 25 && row == 0; ++r)
    if (run.Session.RowText(r) == message) row = r;
  ASSERT_GT(row, 2) << run.Session.ScreenText();
  // The header above it is bright, the message not.
  EXPECT_NE(BoldText(run.Session, row - 2).find("Filename"), std::string::npos) << run.Session.ScreenText();
  EXPECT_EQ(BoldText(run.Session, row), "");
  EXPECT_EQ(run.Session.TerminalModes(), run.Session.InitialModes());
}

}  // namespace
}  // namespace viewertest
