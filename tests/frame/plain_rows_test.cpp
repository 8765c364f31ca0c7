// The plain text of both programs as a reader of it sees it: on a dumb
// terminal, where what precedes a key read is shown before the key is awaited
// and an erase is written over with BS, blank, BS; and piped, where each row
// is written once, with its final text and its marks.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/terminal_session.h"
#include "tests/support/viewer_run.h"
#include "tests/support/zip_fixture.h"

namespace viewertest {
namespace {

using testsupport::TempFile;
using testsupport::TerminalSession;

const std::string Question = "This file has a comment!  View the zipfile comment Y/N?";

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The row of the screen that begins with text; 0 when none does.
int RowBeginningWith(const TerminalSession& session, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (session.RowText(row).rfind(text, 0) == 0) return row;
  return 0;
}

TEST(DumbTerminal, ThePromptAndTheTypedNameShowBeforeEachKey) {
  TempFile file(testsupport::OneEntryArchive());
  TerminalSession session(PathOf(Program::Velnor), {}, 25, 80, file.Directory, "dumb");
  ASSERT_TRUE(session.WaitForText(PausePrompt)) << session.ScreenText();
  session.SendKeys(" ");
  // The prompt stands before a key of the name is typed, the cursor after it.
  ASSERT_TRUE(session.WaitForText("Enter the zipped file:")) << session.ScreenText();
  session.Settle();
  const int row = RowBeginningWith(session, " Enter the zipped file:");
  ASSERT_NE(row, 0);
  EXPECT_EQ(session.CursorRow(), row);
  EXPECT_EQ(session.CursorColumn(), static_cast<int>(std::string(NamePrompt).size()) + 1);
  session.SendKeys("archive.zipx");
  ASSERT_TRUE(session.WaitForText("archive.zipx")) << session.ScreenText();
  // Backspace: BS, blank, BS.
  session.SendKeys("\x7f");
  session.Settle();
  EXPECT_EQ(session.RowText(row), NamePrompt + std::string("archive.zip"));
  EXPECT_NE(session.RawOutput().find("x\b \b"), std::string::npos);
  session.SendKeys("\r");
  ASSERT_TRUE(session.WaitForText("Size of comment")) << session.ScreenText();
  EXPECT_EQ(session.RawOutput().find('\x1b'), std::string::npos);
  EXPECT_EQ(CountOf(session.RawOutput(), NamePrompt), 1u);
}

TEST(DumbTerminal, TheCommentQuestionShowsBeforeTheAnswer) {
  testsupport::EndFields end;
  end.Comment = "zyx";
  TempFile file(testsupport::DirectoryArchive({testsupport::NamedEntry("inside.txt")}, "", end));
  TerminalSession session(PathOf(Program::Marlune), {}, 25, 80, file.Directory, "dumb");
  ASSERT_TRUE(session.WaitForText(PausePrompt)) << session.ScreenText();
  session.SendKeys(" ");
  ASSERT_TRUE(session.WaitForText("Enter the zipped file:")) << session.ScreenText();
  session.SendKeys("archive.zip\r");
  ASSERT_TRUE(session.WaitForText(Question)) << session.ScreenText();
  const int row = RowBeginningWith(session, Question);
  EXPECT_EQ(session.CursorRow(), row);
  EXPECT_EQ(session.CursorColumn(), static_cast<int>(Question.size()) + 1);
  session.SendKeys("y");
  ASSERT_TRUE(session.WaitForText("\nzyx\n")) << session.ScreenText();
  EXPECT_EQ(session.RowText(RowBeginningWith(session, Question)), Question + "Y");
}

// A typed name that wraps and is erased back across the wrap: the prompt row
// reaches the pipe once, with the text it ends with.
TEST(PipedRows, ANameErasedBackAcrossTheWrapLeavesThePromptRowOnce) {
  TempFile file(testsupport::OneEntryArchive());
  const std::string keys = " " + std::string(60, 'A') + std::string(10, '\x7f') + "\r";
  const PipedResult result = RunPiped(Program::Velnor, file.Directory, keys);
  EXPECT_EQ(CountOf(result.Output, NamePrompt), 1u) << result.Output;
  EXPECT_NE(result.Output.find("\r\n" + std::string(NamePrompt) + std::string(50, 'A') + "\r\n"), std::string::npos)
      << result.Output;
}

// The summary's "For file" row is filled to column 80 by the name's e, and the
// mark after it joins that e: the row is written once, with the mark.
TEST(PipedRows, AMarkAtTheLastColumnJoinsTheRowWrittenOnce) {
  const std::string name = std::string(56, 'N') + "e\u0301.zip";
  TempFile file(testsupport::OneEntryArchive(), name);
  for (Program program : BothPrograms) {
    SCOPED_TRACE(NameOf(program));
    const std::string keys = " " + name + "\n" + (program == Program::Velnor ? " " : "  ");
    const PipedResult result = RunPiped(program, file.Directory, keys);
    EXPECT_EQ(CountOf(result.Output, "For file"), 1u) << result.Output;
    const std::string row = "             For file: " + std::string(56, 'N') + "e\u0301\r\n.zip\r\n";
    EXPECT_NE(result.Output.find(row), std::string::npos) << result.Output;
  }
}

}  // namespace
}  // namespace viewertest
