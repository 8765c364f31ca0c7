// A window resized during a run, at each point where the run waits for the
// user: from the next ClearScreen on, the screen is the one a run started at
// the new size shows, row by row and cell by cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/terminal_session.h"
#include "tests/support/viewer_run.h"
#include "tests/support/zip_fixture.h"

namespace viewertest {
namespace {

using testsupport::CentralEntry;
using testsupport::DirectoryArchive;
using testsupport::EndFields;
using testsupport::TempFile;
using testsupport::TerminalSession;

// An input point: the text that shows the run waits there, and the keys that
// go on from it.
struct Step {
  const char* Point;
  std::string Awaited;
  std::string Keys;
};

// Every input point of a whole run of each program. A listing row is longer
// than 60 columns, the first name too, where the listing's move to column 14
// lands on the name's second row; marlune's archive has a comment.
const std::vector<Step> ListingSteps = {
    {"banner pause", PausePrompt, " "},
    {"prompt", " Enter the zipped file:", "arch"},
    {"prompt, name half typed", "arch", "ive.zip\r"},
    {"summary pause", "Size of comment", " "},
};
const std::vector<Step> DetailSteps = {
    {"banner pause", PausePrompt, " "},
    {"prompt", " Enter the zipped file:", "archive.zip\r"},
    {"comment question", "Y/N?", "y"},
    {"pause after the comment", "End of comment", " "},
    {"detail pause", "Uncompressed size: 12345678", " "},
    {"last detail pause", "FileName         : second-", " "},
};

std::string TwoEntryArchive() {
  CentralEntry first, second;
  // Names of 85 and 91 characters: a row of a detail screen or the listing
  // (up to the listing's 65) of its own or two, depending on the width.
  first.Name = "first-entry-with-a-name-that-is-longer-than-sixty-columns-and-than-eighty-columns.txt";
  first.UncompressedSize = 12345678;
  second.Name = "second-" + std::string(80, 'x') + ".txt";
  EndFields end;
  end.Comment = "A comment on the archive";
  return DirectoryArchive({first, second}, "", end);
}

struct Screen {
  std::vector<std::string> Rows;
  std::vector<std::string> Bold;
  int CursorRow = 0;
  int CursorColumn = 0;
  bool operator==(const Screen&) const = default;
};

Screen ScreenOf(const TerminalSession& session, int rows) {
  Screen screen;
  for (int row = 1; row <= rows; ++row) {
    screen.Rows.push_back(session.RowText(row));
    screen.Bold.push_back(BoldText(session, row));
  }
  screen.CursorRow = session.CursorRow();
  screen.CursorColumn = session.CursorColumn();
  return screen;
}

std::ostream& operator<<(std::ostream& out, const Screen& screen) {
  for (const std::string& row : screen.Rows) out << "|" << row << "\n";
  return out << "cursor " << screen.CursorRow << "," << screen.CursorColumn;
}

// A whole run of which, started at rows x columns; resized to the new size at
// the input point resizeAt (none when past the last). The screen at its end.
Screen ScreenAfterRun(Program which, const std::string& directory, const std::vector<Step>& steps, std::size_t resizeAt,
           int rows, int columns, int newRows, int newColumns) {
  TerminalRun run(which, directory, rows, {}, columns);
  TerminalSession& session = run.Session;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_TRUE(session.WaitForText(steps[i].Awaited)) << steps[i].Point << "\n" << session.ScreenText();
    session.Settle(30);
    if (i == resizeAt) {
      session.Resize(newRows, newColumns);
      session.Settle(50);
    }
    session.SendKeys(steps[i].Keys);
  }
  EXPECT_EQ(session.WaitForExit(), which == Program::Velnor ? 0 : 1) << session.ScreenText();
  EXPECT_EQ(session.TerminalModes(), session.InitialModes());
  return ScreenOf(session, resizeAt < steps.size() ? newRows : rows);
}

TEST(WindowResize, AtEachInputPointTheScreenIsThatOfARunAtTheNewSize) {
  struct Size {
    int Rows;
    int Columns;
  };
  // Narrower and shorter, and larger.
  const Size sizes[] = {{20, 60}, {30, 100}};
  TempFile file(TwoEntryArchive());
  for (Program which : {Program::Velnor, Program::Marlune}) {
    const std::vector<Step>& steps = which == Program::Velnor ? ListingSteps : DetailSteps;
    for (const Size& size : sizes) {
      const Screen expected =
          ScreenAfterRun(which, file.Directory, steps, steps.size(), size.Rows, size.Columns, size.Rows, size.Columns);
      // The last detail pause has no ClearScreen after it.
      const std::size_t points = which == Program::Marlune ? steps.size() - 1 : steps.size();
      for (std::size_t at = 0; at < points; ++at) {
        SCOPED_TRACE(std::string(NameOf(which)) + ", " + std::to_string(size.Columns) + "x" +
                     std::to_string(size.Rows) + " at the " + steps[at].Point);
        EXPECT_EQ(ScreenAfterRun(which, file.Directory, steps, at, 25, 80, size.Rows, size.Columns), expected);
      }
    }
  }
}

}  // namespace
}  // namespace viewertest
