// Texts written as runs of glyphs: runs that stop just before the last column,
// fill it and wrap, are cut by a byte that acts, or cross the point where the
// output buffer is written; in a terminal and piped, with the same screen.
#include <gtest/gtest.h>

#include <string>

#include "tests/console/console_runs.h"

namespace {

using consoletest::RunPiped;
using consoletest::ExercisePath;
using consoletest::TerminalRun;

// Rows 1-12 of an 80-column screen: each case starts at a column near the end
// of a row and shows where the text ends up.
const std::string RunScript =
    "clear\n"
    "move 75 1\npad 8 abc\n"                       // blanks to column 79, "a" in 80: wraps
    "move 70 3\ntext 123456789\\x0dX\n"            // a line start in the run
    "move 71 5\ntext 123456789\ntext 0\nwhere\n"   // to column 79, then 80 alone
    "move 72 7\ntext abcdefgh\\x08Z\n"             // a backspace at the end of the row
    "move 30 9\ntext " + std::string(70, 'q') + std::string(60, 'r') + "\n"  // across two wraps
    "move 79 11\nbright\ntext \\xc9\\xcd\\xbb\nnormal\nwhere\n";  // bold glyphs over a wrap

void ExpectRunRows(const std::string& row1, const std::string& row2, const std::string& row3,
                   const std::string& row5, const std::string& row6, const std::string& row7,
                   const std::string& row9, const std::string& row10, const std::string& row11,
                   const std::string& row12) {
  EXPECT_EQ(row1, std::string(79, ' ') + "a");
  EXPECT_EQ(row2, "bc");
  EXPECT_EQ(row3, "X" + std::string(68, ' ') + "123456789");
  EXPECT_EQ(row5, std::string(70, ' ') + "1234567890");
  EXPECT_EQ(row6, "6,1");
  EXPECT_EQ(row7, std::string(71, ' ') + "abcdefgZ");
  EXPECT_EQ(row9, std::string(29, ' ') + std::string(51, 'q'));
  EXPECT_EQ(row10, std::string(19, 'q') + std::string(60, 'r'));
  EXPECT_EQ(row11, std::string(78, ' ') + "╔═");
  EXPECT_EQ(row12, "╗12,2");
}

TEST(WrittenRunsTest, RunsAtTheEndOfARowInATerminal) {
  TerminalRun run(ExercisePath, {std::string(RunScript) + "keys 1"});
  ASSERT_TRUE(run.Session.WaitForText("12,2")) << run.Session.ScreenText();
  run.Session.Settle(50);
  testsupport::TerminalSession& screen = run.Session;
  ExpectRunRows(screen.RowText(1), screen.RowText(2), screen.RowText(3), screen.RowText(5), screen.RowText(6),
                screen.RowText(7), screen.RowText(9), screen.RowText(10), screen.RowText(11), screen.RowText(12));
  EXPECT_FALSE(screen.Cell(11, 78).Bold);
  EXPECT_TRUE(screen.Cell(11, 79).Bold);
  EXPECT_TRUE(screen.Cell(11, 80).Bold);
  EXPECT_TRUE(screen.Cell(12, 1).Bold);
  EXPECT_FALSE(screen.Cell(12, 2).Bold);
  EXPECT_EQ(screen.CursorRow(), 12);
  EXPECT_EQ(screen.CursorColumn(), 6);
  run.Session.SendKeys(" ");
  EXPECT_EQ(run.Session.WaitForExit(), 0);
}

TEST(WrittenRunsTest, RunsAtTheEndOfARowPiped) {
  auto result = RunPiped(RunScript, "");
  EXPECT_EQ(result.ExitStatus, 0);
  // The rows that the cursor left by a wrap come out then (1, 5, 9, 11); the
  // others at the end, in row order; rows 4 and 8 stay empty and unwritten.
  std::string rows[12];
  std::size_t start = 0;
  int count = 0;
  for (std::size_t end; count < 12 && (end = result.Output.find("\r\n", start)) != std::string::npos; ++count) {
    rows[count] = result.Output.substr(start, end - start);
    start = end + 2;
  }
  ASSERT_EQ(count, 10) << result.Output;
  EXPECT_EQ(start, result.Output.size());
  ExpectRunRows(rows[0], rows[4], rows[5], rows[1], rows[6], rows[7], rows[2], rows[8], rows[3], rows[9]);
}

// Rows of glyphs of two and three bytes, with bold ones among them, far past
// 64 KiB: the row or run that takes the buffer past its flush size is written
// whole and once.
std::string GlyphRow(int line) {
  std::string row = std::to_string(line) + " ";
  for (int i = 0; i < 20; ++i) row += "\\xc9\\x81\\xcd";
  return row;
}

std::string GlyphRowShown(int line) {
  std::string row = std::to_string(line) + " ";
  for (int i = 0; i < 20; ++i) row += "╔ü═";
  return row;
}

// 30 groups of 60 equal rows, then 24 rows of their own: about 300 KB.
std::string GlyphScript(bool attributes) {
  std::string script = "clear\n";
  for (int group = 1; group <= 30; ++group) {
    if (attributes) script += group % 2 == 0 ? "bright\n" : "normal\n";
    script += "repeat 60 " + GlyphRow(group) + "\n";
  }
  for (int line = 31; line <= 54; ++line) {
    if (attributes) script += line % 3 == 0 ? "bright\n" : "normal\n";
    script += "text " + GlyphRow(line) + "\nend\n";
  }
  return script;
}

TEST(WrittenRunsTest, GlyphRowsAcrossManyFlushesPiped) {
  std::string expected;
  for (int group = 1; group <= 30; ++group)
    for (int i = 0; i < 60; ++i) expected += GlyphRowShown(group) + "\r\n";
  for (int line = 31; line <= 54; ++line) expected += GlyphRowShown(line) + "\r\n";
  auto result = RunPiped(GlyphScript(false), "");
  EXPECT_EQ(result.ExitStatus, 0);
  ASSERT_GT(result.Output.size(), 4u * 64u * 1024u);
  EXPECT_EQ(result.Output, expected);
}

TEST(WrittenRunsTest, GlyphRowsAcrossManyFlushesInATerminal) {
  TerminalRun run(ExercisePath, {GlyphScript(true) + "normal\ntext done\nkeys 1"});
  ASSERT_TRUE(run.Session.WaitForText("done")) << run.Session.ScreenText();
  run.Session.Settle(50);
  // The stream itself, from the first row to "done": each row's glyphs, the
  // line end as CR LF, bold switched on and off between rows. (The emulator
  // reads the stream in pieces that can split a glyph, so the rows are checked
  // here rather than on its screen.)
  std::string expected;
  bool bright = false;
  auto attribute = [&expected, &bright](bool wanted) {
    if (wanted != bright) expected += wanted ? "\x1b[1m" : "\x1b[0m";
    bright = wanted;
  };
  for (int group = 1; group <= 30; ++group) {
    attribute(group % 2 == 0);
    for (int i = 0; i < 60; ++i) expected += GlyphRowShown(group) + "\r\n";
  }
  for (int line = 31; line <= 54; ++line) {
    attribute(line % 3 == 0);
    expected += GlyphRowShown(line) + "\r\n";
  }
  attribute(false);
  expected += "done";
  const std::string& raw = run.Session.RawOutput();
  ASSERT_GT(raw.size(), 4u * 64u * 1024u);
  const std::size_t first = raw.find(GlyphRowShown(1));
  ASSERT_NE(first, std::string::npos);
  EXPECT_TRUE(raw.compare(first, expected.size(), expected) == 0);
  EXPECT_EQ(run.Session.RowText(25), "done");
  EXPECT_EQ(run.Session.CursorRow(), 25);
  EXPECT_EQ(run.Session.CursorColumn(), 5);
  run.Session.SendKeys(" ");
  EXPECT_EQ(run.Session.WaitForExit(), 0);
}

}  // namespace
