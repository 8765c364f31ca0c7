// The offer of the archive comment after the summary screen.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/marlune/marlune_run.h"
#include "tests/support/zip_fixture.h"

namespace marlunetest {
namespace {

using testsupport::CentralEntry;
using testsupport::DirectoryArchive;
using testsupport::EndFields;

// Drives the program in a terminal session on archives built in memory, and checks what follows
// the summary when the end record carries a comment. A test builds the bytes, runs to the summary,
// sends a key, then waits for a text that comes late in the output and compares rows. The waiting
// matters, because rows read earlier could be half drawn. The tests share no state: each run
// starts on its own archive, and the row numbers hold only while the summary keeps its height.
constexpr int QuestionRow = 16;  // after the summary of a short name
const std::string Question = "This file has a comment!  View the zipfile comment Y/N?";
const std::string ClosingLine = "-------------- End of comment --------------------";
// Ten digits, 26 small letters and four capitals make 40 bytes, well over the 15 that are read, so
// the cut after "abcde" is visible.
const std::string Comment40 = "0123456789abcdefghijklmnopqrstuvwxyzABCD";

// One entry is enough for the walk after the answer to have a detail screen, which the tests reach
// with NextScreen(1, 1).
std::string ArchiveWithComment(const std::string& comment) {
  EndFields end;
  end.Comment = comment;
  return DirectoryArchive({PlainEntry("inside.txt")}, "", end);
}

TEST(CommentOffer, QuestionIsBrightAndWaits) {
  TerminalRun run(Program::Marlune, ArchiveBytes{ArchiveWithComment(Comment40)});
  ASSERT_TRUE(run.OpenToSummary());
  EXPECT_EQ(run.Session.RowText(14), "    ---------------------------------------------------");
  EXPECT_EQ(run.Session.RowText(QuestionRow), Question);
  EXPECT_TRUE(RowIsBold(run.Session, QuestionRow));
  EXPECT_EQ(run.Session.CursorRow(), QuestionRow);
  // Columns count from 1, so the 55 characters of the question leave the cursor in column 56. This
  // also catches a trailing blank, which RowText trims.
  EXPECT_EQ(run.Session.CursorColumn(), static_cast<int>(Question.size()) + 1);
  EXPECT_EQ(run.Session.ScreenText().find("Press any key"), std::string::npos);
}

TEST(CommentOffer, KeysOtherThanYAndNAreIgnored) {
  TerminalRun run(Program::Marlune, ArchiveBytes{ArchiveWithComment(Comment40)});
  ASSERT_TRUE(run.OpenToSummary());
  // The snapshot is taken before the first key, so a change made by one key also fails the checks
  // of the keys after it.
  const std::string before = run.Session.ScreenText();
  // Enter, a letter, a digit, a blank, Esc, a cursor key (two codes: 0 and its
  // scan code) and a function key.
  for (const std::string keys : {"\r", "x", "5", " ", "\x1b", "\x1b[A", "\x1bOP", "\x1b[B"}) {
    run.Session.SendKeys(keys);
    // No change is expected, so there is no text to wait for; a quiet period has to stand in for
    // it.
    run.Session.Settle(150);
    EXPECT_EQ(run.Session.ScreenText(), before) << "after a key of " << keys.size() << " bytes";
    EXPECT_EQ(run.Session.CursorRow(), QuestionRow);
    EXPECT_EQ(run.Session.CursorColumn(), static_cast<int>(Question.size()) + 1);
  }
  // A valid letter after the ignored ones proves that the question was still being read, and the
  // row shows that none of them was echoed.
  run.Session.SendKeys("n");
  ASSERT_TRUE(run.Session.WaitForText(ClosingLine));
  EXPECT_EQ(run.Session.RowText(QuestionRow), Question + "N");
}

TEST(CommentOffer, BreakKeyEndsTheRunAtTheQuestion) {
  TerminalRun run(Program::Marlune, ArchiveBytes{ArchiveWithComment(Comment40)});
  ASSERT_TRUE(run.OpenToSummary());
  run.Session.SendKeys("\x03");
  EXPECT_EQ(run.Session.WaitForExit(), 255);
  EXPECT_EQ(run.Session.RowText(QuestionRow), Question + "^C");
  // The break ends the run in the middle of a key read, so the modes set for that read must be
  // undone on this path too.
  EXPECT_EQ(run.Session.TerminalModes(), run.Session.InitialModes());
}

struct Answer {
  std::string Key;
  std::vector<std::string> Rows;  // rows 16 to 19
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Answer;
// without it a failure would print the parameter as raw bytes.
void PrintTo(const Answer& answer, std::ostream* out) { *out << "key " << answer.Key; }

class CommentAnswer : public ::testing::TestWithParam<Answer> {};

TEST_P(CommentAnswer, EchoesTheLetterAndShowsOrSkipsTheComment) {
  TerminalRun run(Program::Marlune, ArchiveBytes{ArchiveWithComment(Comment40)});
  ASSERT_TRUE(run.OpenToSummary());
  run.Session.SendKeys(GetParam().Key);
  // The pause prompt is the last of the four rows compared, so once it is there the rows above it
  // have been written.
  ASSERT_TRUE(run.Session.WaitForText(PausePrompt));
  run.Session.Settle(50);
  EXPECT_EQ(Rows(run.Session, QuestionRow, QuestionRow + 3), GetParam().Rows);
  // The letter, the comment and the closing line are in the normal attribute.
  EXPECT_TRUE(RowIsNotBold(run.Session, QuestionRow, static_cast<int>(Question.size()) + 1));
  EXPECT_TRUE(RowIsNotBold(run.Session, QuestionRow + 1));
  EXPECT_TRUE(RowIsNotBold(run.Session, QuestionRow + 2));
  // The walk follows the pause.
  ASSERT_TRUE(run.NextScreen(1, 1));
  EXPECT_EQ(run.Session.RowText(18), "           FileName         : inside.txt");
  ASSERT_TRUE(run.FinishWith("No Errors", 1));
}

// Both cases of a letter echo as the capital. N leaves row 17 empty but still writes the closing
// line, so the pause stands on row 19 for either answer.
INSTANTIATE_TEST_SUITE_P(
    Answers, CommentAnswer,
    ::testing::Values(
        // Only the first 15 bytes of the comment are read.
        Answer{"Y", {Question + "Y", "0123456789abcde", ClosingLine, PausePrompt}},
        Answer{"y", {Question + "Y", "0123456789abcde", ClosingLine, PausePrompt}},
        Answer{"N", {Question + "N", "", ClosingLine, PausePrompt}},
        Answer{"n", {Question + "N", "", ClosingLine, PausePrompt}}),
    [](const ::testing::TestParamInfo<Answer>& info) {
      // Names of parameterized tests must be unique and made of letters, digits or underscores;
      // spelling out the case keeps "Y" and "y" apart.
      return info.param.Key == "Y" ? std::string("UpperY")
             : info.param.Key == "y" ? std::string("LowerY")
             : info.param.Key == "N" ? std::string("UpperN")
                                     : std::string("LowerN");
    });

TEST(CommentOffer, LineBreaksInTheCommentShowAsGlyphsAndTheClosingLineStandsAlone) {
  TerminalRun run(Program::Marlune, ArchiveBytes{ArchiveWithComment("ab\r\ncd\b\a")});
  ASSERT_TRUE(run.OpenToSummary());
  run.Session.SendKeys("Y");
  ASSERT_TRUE(run.Session.WaitForText(PausePrompt));
  run.Session.Settle(50);
  // CR, LF, BS and BEL each take one cell, so the eight bytes stay on row 17. The empty fifth row
  // shows that nothing was pushed further down.
  const std::vector<std::string> expected = {Question + "Y", "ab\u266A\u25D9cd\u25D8\u2022", ClosingLine, PausePrompt,
                                             ""};
  EXPECT_EQ(Rows(run.Session, QuestionRow, QuestionRow + 4), expected);
}

TEST(CommentOffer, CommentBytesShowAsGlyphs) {
  // The length is passed because the text holds a zero byte, at which a plain literal would end.
  TerminalRun run(Program::Marlune, ArchiveBytes{ArchiveWithComment(std::string("\x1b[31mred\x00\x1f", 10))});
  ASSERT_TRUE(run.OpenToSummary());
  run.Session.SendKeys("y");
  ASSERT_TRUE(run.Session.WaitForText(PausePrompt));
  run.Session.Settle(50);
  EXPECT_EQ(run.Session.RowText(QuestionRow + 1), "\u2190[31mred \u25BC");
  // Column 7 is the "e" of "red": the escape shows as five cells, and "r" is the sixth.
  EXPECT_FALSE(run.Session.Cell(QuestionRow + 1, 7).Bold);
}

// The archive comment's 15 bytes show as UTF-8 when they are that, less a
// character the limit cuts; other bytes above 127 as code page 437.
TEST(CommentOffer, CommentShowsAsUtf8WhenItsBytesAreUtf8) {
  // The first text is 12 bytes and fits. The second has 12 before its first three-byte character,
  // which ends exactly at 15. The third has 13, so only two bytes of the character are kept and it
  // is dropped whole. The last is not valid UTF-8.
  const struct {
    std::string Comment;
    std::string Shown;
  } cases[] = {
      {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "caf\u00E9 \u65E5\u672C"},
      {"0123456789ab\xE6\x97\xA5\xE6\x9C\xAC", "0123456789ab\u65E5"},
      {"0123456789abc\xE6\x97\xA5", "0123456789abc"},
      {"caf\x82 \xE6", "caf\u00E9 \u00B5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shown);
    TerminalRun run(Program::Marlune, ArchiveBytes{ArchiveWithComment(c.Comment)});
    ASSERT_TRUE(run.OpenToSummary());
    run.Session.SendKeys("y");
    ASSERT_TRUE(run.Session.WaitForText(PausePrompt));
    run.Session.Settle(50);
    EXPECT_EQ(Rows(run.Session, QuestionRow + 1, QuestionRow + 2),
              (std::vector<std::string>{c.Shown, ClosingLine}));
  }
}

// The comment is read from right after the end record, wherever the central
// directory's declared size would put it.
TEST(CommentOffer, CommentIsReadFromAfterTheEndRecord) {
  const std::string directory = testsupport::CentralHeaderBytes(PlainEntry("inside.txt"));
  struct Case {
    std::string Name;
    uint32_t CentralSize;
    std::string Gap;  // bytes between the directory and the end record
  };
  // Offset plus size plus the record's 22 bytes would miss the comment each time: past the end of
  // the file, inside the header at byte 25, or among the '#' bytes, 30 too early.
  const std::vector<Case> cases = {
      {"size too large", static_cast<uint32_t>(directory.size()) + 1000, ""},
      {"size too small", 3, ""},
      {"bytes between", static_cast<uint32_t>(directory.size()), std::string(30, '#')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EndFields end;
    end.DiskEntries = end.TotalEntries = 1;
    end.CentralSize = c.CentralSize;
    end.CentralOffset = 0;
    // Exactly 15 bytes, so the limit cuts nothing and a read shifted by one byte would show.
    end.Comment = "Hello, comment!";
    TerminalRun run(Program::Marlune, ArchiveBytes{directory + c.Gap + testsupport::EndRecordBytes(end)});
    ASSERT_TRUE(run.OpenToSummary());
    run.Session.SendKeys("Y");
    ASSERT_TRUE(run.Session.WaitForText(PausePrompt));
    run.Session.Settle(50);
    EXPECT_EQ(run.Session.RowText(QuestionRow + 1), "Hello, comment!");
    ASSERT_TRUE(run.NextScreen(1, 1));
  }
}

TEST(CommentOffer, CommentShorterThanDeclaredShowsNothing) {
  EndFields end;
  end.Comment = "short";
  // The declared length is not zero, so the question is asked, but only 5 bytes follow the record.
  // The short read leaves the row empty instead of showing "short", and the walk still goes on.
  end.DeclaredCommentLength = 40;
  TerminalRun run(Program::Marlune, ArchiveBytes{DirectoryArchive({PlainEntry("inside.txt")}, "", end)});
  ASSERT_TRUE(run.OpenToSummary());
  run.Session.SendKeys("Y");
  ASSERT_TRUE(run.Session.WaitForText(PausePrompt));
  run.Session.Settle(50);
  const std::vector<std::string> expected = {Question + "Y", "", ClosingLine, PausePrompt};
  EXPECT_EQ(Rows(run.Session, QuestionRow, QuestionRow + 3), expected);
  ASSERT_TRUE(run.NextScreen(1, 1));
}

TEST(CommentOffer, NoQuestionWithoutAComment) {
  TerminalRun run(Program::Marlune, ArchiveBytes{DirectoryArchive({PlainEntry("inside.txt")})});
  ASSERT_TRUE(run.OpenToSummary());
  // The pause takes the row where the question would have been.
  EXPECT_EQ(run.Session.RowText(16), PausePrompt);
  EXPECT_EQ(run.Session.ScreenText().find("Y/N?"), std::string::npos);
}

}  // namespace
}  // namespace marlunetest
