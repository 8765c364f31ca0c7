// Typed characters whose code page 437 codes are those of control keys (♪ 13,
// ◙ 10, ◘ 8, ← 27, ☺ 1), beside an ASCII letter, at every input point of both
// viewers, in a terminal and piped: a typed character is never a key's own
// byte. At a pause it continues the run, at the prompt it is text, appended
// and erased whole, at the comment question it is no answer, and as a code it
// is 254 unless its code is a printable glyph.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/viewer_run.h"
#include "tests/support/zip_fixture.h"

namespace viewertest {
namespace {

using testsupport::TempFile;
using testsupport::TwoEntryArchive;

struct Typed {
  const char* Label;
  std::string Bytes;
};

const Typed TypedCharacters[] = {
    {"eighth note (code 13)", "\xe2\x99\xaa"},  {"inverse circle (code 10)", "\xe2\x97\x99"},
    {"inverse bullet (code 8)", "\xe2\x97\x98"}, {"left arrow (code 27)", "\xe2\x86\x90"},
    {"smiling face (code 1)", "\xe2\x98\xba"},   {"an ASCII letter", "q"},
};

struct PausePoint {
  const char* Label;
  Program Which;
  Pause Where;
  const char* ShownAfter;  // the next input point
};

const PausePoint PausePoints[] = {
    {"velnor's banner", Program::Velnor, Pause::Banner, " Enter the zipped file:"},
    {"marlune's banner", Program::Marlune, Pause::Banner, " Enter the zipped file:"},
    {"velnor's summary", Program::Velnor, Pause::Summary, "End of demo.. no errors"},
    {"marlune's summary", Program::Marlune, Pause::Summary, "File Number: 1 of 2"},
    {"marlune's first entry", Program::Marlune, Pause::Detail, "File Number: 2 of 2"},
};

TEST(TypedCharacters, EachContinuesEveryPauseInATerminal) {
  TempFile file(TwoEntryArchive());
  for (const PausePoint& point : PausePoints) {
    for (const Typed& typed : TypedCharacters) {
      SCOPED_TRACE(std::string(point.Label) + ", " + typed.Label);
      TerminalRun run(point.Which, file.Directory);
      ASSERT_TRUE(ReachPause(run, point.Where));
      run.Session.SendKeys(typed.Bytes);
      ASSERT_TRUE(run.Session.WaitForText(point.ShownAfter)) << run.Session.ScreenText();
      if (point.Which == Program::Velnor && point.Where == Pause::Summary) {
        EXPECT_EQ(run.Session.WaitForExit(), 0);
        continue;
      }
      run.Session.Settle(100);
      // The run waits at the next input point, not past it.
      EXPECT_EQ(run.Session.WaitForExit(0), -1);
      EXPECT_EQ(run.Session.ScreenText().find("No Errors"), std::string::npos);
    }
  }
}

// At the prompt each is text: "a", the character, "b.zip" opens the file of
// that name; the character typed and erased by Backspace leaves "ab.zip".
TEST(TypedCharacters, EachIsTextAtThePromptInATerminal) {
  const std::string archive = TwoEntryArchive();
  TempFile erased(archive, "ab.zip");
  for (const Typed& typed : TypedCharacters) {
    SCOPED_TRACE(typed.Label);
    const std::string name = "a" + typed.Bytes + "b.zip";
    TempFile file(archive, name);
    {
      TerminalRun run(Program::Velnor, file.Directory);
      ASSERT_TRUE(run.AtPrompt());
      run.Session.SendKeys(name);
      run.Session.Settle(50);
      EXPECT_EQ(run.Session.RowText(17), std::string(NamePrompt) + name);
      EXPECT_EQ(run.Session.CursorColumn(), 25 + 7);
      run.Session.SendKeys("\r");
      EXPECT_TRUE(run.Session.WaitForText("For file: " + name)) << run.Session.ScreenText();
      EXPECT_TRUE(run.Session.WaitForText(PausePrompt)) << run.Session.ScreenText();
    }
    TerminalRun run(Program::Velnor, erased.Directory);
    ASSERT_TRUE(run.AtPrompt());
    run.Session.SendKeys("a" + typed.Bytes + "\x7f" + "b.zip\r");
    EXPECT_TRUE(run.Session.WaitForText("For file: ab.zip")) << run.Session.ScreenText();
  }
}

TEST(TypedCharacters, NoneAnswersTheCommentQuestion) {
  TempFile file(TwoEntryArchive("a note"));
  TerminalRun run(Program::Marlune, file.Directory);
  ASSERT_TRUE(run.AtPrompt());
  run.Session.SendKeys("archive.zip\r");
  ASSERT_TRUE(run.Session.WaitForText("View the zipfile comment Y/N?"));
  run.Session.Settle(30);
  const std::string asked = run.Session.ScreenText();
  for (const Typed& typed : TypedCharacters) {
    SCOPED_TRACE(typed.Label);
    run.Session.SendKeys(typed.Bytes);
    run.Session.Settle(80);
    EXPECT_EQ(run.Session.ScreenText(), asked);
  }
  run.Session.SendKeys("y");
  ASSERT_TRUE(run.Session.WaitForText("End of comment"));
  EXPECT_NE(run.Session.ScreenText().find("a note"), std::string::npos);
}

// Piped, each character is the key at every pause of a whole run and part of
// the name typed, and erased whole by Backspace: velnor lists the archive and ends with 0, marlune shows both
// entries and ends with "No Errors" and 1; with a comment, marlune's question
// waits for the y after them.
TEST(TypedCharacters, PipedEachContinuesAndIsText) {
  const std::string archive = TwoEntryArchive();
  for (const Typed& typed : TypedCharacters) {
    SCOPED_TRACE(typed.Label);
    const std::string& c = typed.Bytes;
    const std::string name = "a" + c + "b.zip";
    TempFile file(archive, name);
    const PipedResult listing = RunPiped(Program::Velnor, file.Directory, c + name + "\r" + c);
    EXPECT_EQ(listing.ExitStatus, 0) << listing.Output;
    EXPECT_NE(listing.Output.find("For file: " + name + "\r\n"), std::string::npos) << listing.Output;
    EXPECT_NE(listing.Output.find("End of demo.. no errors"), std::string::npos) << listing.Output;
    const PipedResult details = RunPiped(Program::Marlune, file.Directory, c + name + "\r" + c + c + c);
    EXPECT_EQ(details.ExitStatus, 1) << details.Output;
    EXPECT_NE(details.Output.find("File Number: 2 of 2"), std::string::npos) << details.Output;
    EXPECT_NE(details.Output.find("No Errors"), std::string::npos) << details.Output;
    TempFile erased(archive, "ab.zip");
    const PipedResult backspace = RunPiped(Program::Velnor, erased.Directory, " a" + c + "\x7f" + "b.zip\r ");
    EXPECT_EQ(backspace.ExitStatus, 0) << backspace.Output;
    EXPECT_NE(backspace.Output.find("For file: ab.zip\r\n"), std::string::npos) << backspace.Output;
    TempFile commented(TwoEntryArchive("a note"));
    const PipedResult question =
        RunPiped(Program::Marlune, commented.Directory, " archive.zip\r" + c + c + "y" + "   ");
    EXPECT_EQ(question.ExitStatus, 1) << question.Output;
    EXPECT_NE(question.Output.find("View the zipfile comment Y/N?Y"), std::string::npos) << question.Output;
  }
}

}  // namespace
}  // namespace viewertest
