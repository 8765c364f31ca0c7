// Keystrokes of today's keyboards at each input point of both viewers, in a
// terminal: a UTF-8 character of two, three or four bytes, Alt with a letter,
// cursor and function keys, Esc alone, and Esc with a letter typed after the
// wait for a sequence. Each keystroke is one key: at a pause it goes on by one
// screen, at the prompt it is one character or nothing, at the comment
// question it is no answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/viewer_run.h"
#include "tests/support/zip_fixture.h"

namespace viewertest {
namespace {

using testsupport::TempFile;
using testsupport::TwoEntryArchive;

// Longer than the console's wait for the rest of an escape sequence.
constexpr int AfterTheWaitMs = 150;

// Sends each part in turn, with the wait for a sequence between them.
void Type(TerminalRun &run, const std::vector<std::string> &parts) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) usleep(AfterTheWaitMs * 1000);
    run.Session.SendKeys(parts[i]);
  }
}

struct Keystroke {
  const char *Label;
  std::vector<std::string> Parts;
  bool TwoCodes = false;  // a key without a character: 0, then its scan code
};

const Keystroke KeysThatGoOn[] = {
    {"a two-byte character", {"\xc3\xa9"}},
    {"a three-byte character", {"\xe2\x82\xac"}},
    {"a four-byte character", {"\xf0\x9f\x98\x80"}},
    {"Alt-x", {"\x1bx"}, true},
    {"cursor up", {"\x1b[A"}, true},
    {"F1", {"\x1bOP"}, true},
    {"F5", {"\x1b[15~"}, true},
};

struct PausePoint {
  const char *Label;
  Program Which;
  Pause Where;
  // What follows a key of one code: the next input point, and nothing past it.
  const char *ShownAfter;
  // What follows a key of two codes, whose scan code ends the next pause at
  // once when no line input comes first; the text, and the exit status or -1
  // when the run waits there.
  const char *ShownAfterTwoCodes;
  int StatusAfterTwoCodes;
};

const PausePoint PausePoints[] = {
    {"velnor's banner", Program::Velnor, Pause::Banner, "Enter the zipped file:", "Enter the zipped file:", -1},
    {"marlune's banner", Program::Marlune, Pause::Banner, "Enter the zipped file:", "Enter the zipped file:", -1},
    {"marlune's summary", Program::Marlune, Pause::Summary, "File Number: 1 of 2", "File Number: 2 of 2", -1},
    {"marlune's first entry", Program::Marlune, Pause::Detail, "File Number: 2 of 2", "No Errors", 1},
};

// At a pause, each of these keys goes on: a character to the next input point,
// where the run waits (the prompt is empty, marlune shows the next entry and
// not the one after it); a key of two codes also past the pause after it.
TEST(Keystrokes, EachKeyGoesOnAtEveryPause) {
  TempFile file(TwoEntryArchive());
  for (const PausePoint &point : PausePoints) {
    for (const Keystroke &key : KeysThatGoOn) {
      SCOPED_TRACE(std::string(point.Label) + ", " + key.Label);
      TerminalRun run(point.Which, file.Directory);
      ASSERT_TRUE(ReachPause(run, point.Where));
      Type(run, key.Parts);
      const char *shown = key.TwoCodes ? point.ShownAfterTwoCodes : point.ShownAfter;
      const int status = key.TwoCodes ? point.StatusAfterTwoCodes : -1;
      ASSERT_TRUE(run.Session.WaitForText(shown)) << run.Session.ScreenText();
      run.Session.Settle(150);
      EXPECT_EQ(run.Session.WaitForExit(status < 0 ? 0 : 5000), status);
      if (status >= 0) continue;
      if (point.Where == Pause::Banner) {
        EXPECT_EQ(run.Session.RowText(17), " Enter the zipped file:");
        EXPECT_EQ(run.Session.CursorColumn(), 25);
      } else {
        const std::string screen = run.Session.ScreenText();
        EXPECT_NE(screen.find(PausePrompt), std::string::npos) << screen;
        EXPECT_EQ(screen.find(point.Where == Pause::Summary && !key.TwoCodes ? "2 of 2" : "No Errors"),
                  std::string::npos)
            << screen;
      }
    }
  }
}

// Esc alone at a pause ends the run, and so does Esc with a letter typed after
// the wait: that is Esc, then a letter nobody reads.
TEST(Keystrokes, EscAloneAndEscThenALetterEndTheRunAtEveryPause) {
  TempFile file(TwoEntryArchive());
  const Keystroke escapes[] = {{"Esc alone", {"\x1b"}}, {"Esc, then x after the wait", {"\x1b", "x"}}};
  for (const PausePoint &point : PausePoints) {
    for (const Keystroke &key : escapes) {
      SCOPED_TRACE(std::string(point.Label) + ", " + key.Label);
      TerminalRun run(point.Which, file.Directory);
      ASSERT_TRUE(ReachPause(run, point.Where));
      Type(run, key.Parts);
      const bool listing = point.Which == Program::Velnor;
      ASSERT_TRUE(run.EndsWith(listing ? "User request: program termintaion.." : "", listing ? 4 : 0));
      EXPECT_EQ(run.Session.ScreenText().find(point.ShownAfter), std::string::npos);
      EXPECT_EQ(run.Session.TerminalModes(), run.Session.InitialModes());
    }
  }
}

// At the prompt a character is appended whole and Backspace erases it whole;
// Alt keys, cursor and function keys add nothing; Esc erases the line, also
// when a letter follows after the wait. The echo shows the characters typed,
// and the summary names the file that opened.
TEST(Keystrokes, EachKeyAtThePrompt) {
  struct Case {
    const char *Label;
    std::vector<std::string> Parts;  // Enter follows
    const char *Opened;
    int Columns;  // of the name as echoed
  };
  const Case cases[] = {
      {"a two-byte character", {"caf\xc3\xa9.zip"}, "caf\xc3\xa9.zip", 8},
      {"Backspace erases a two-byte character whole", {"caf\xc3\xa9\xc3\xa9\x7f.zip"}, "caf\xc3\xa9.zip", 8},
      {"three-byte characters, each two columns wide",
       {"\xe6\x97\xa5\xe6\x9c\xac.zip"},
       "\xe6\x97\xa5\xe6\x9c\xac.zip",
       8},
      {"a four-byte character erased by Backspace", {"\xf0\x9f\x98\x80\x7fthree.zip"}, "three.zip", 9},
      {"Alt-x adds nothing", {"thr\x1bxee.zip"}, "three.zip", 9},
      {"cursor and function keys add nothing", {"th\x1b[Dr\x1bOPe\x1b[15~e.zip"}, "three.zip", 9},
      {"Esc erases the line", {"abc", "\x1b", "three.zip"}, "three.zip", 9},
      {"Esc, then a letter after the wait, starts the line anew", {"abc\x1b", "three.zip"}, "three.zip", 9},
  };
  const std::string archive = TwoEntryArchive();
  TempFile file(archive, "three.zip");
  TempFile latin(archive, "caf\xc3\xa9.zip");
  TempFile wide(archive, "\xe6\x97\xa5\xe6\x9c\xac.zip");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Label);
    const std::string &directory = std::string(c.Opened) == "three.zip"         ? file.Directory
                                   : std::string(c.Opened) == "caf\xc3\xa9.zip" ? latin.Directory
                                                                                : wide.Directory;
    TerminalRun run(Program::Velnor, directory);
    ASSERT_TRUE(run.AtPrompt());
    Type(run, c.Parts);
    run.Session.Settle(100);
    EXPECT_EQ(run.Session.RowText(17), std::string(NamePrompt) + c.Opened);
    EXPECT_EQ(run.Session.CursorColumn(), 25 + static_cast<int>(c.Columns));
    run.Session.SendKeys("\r");
    ASSERT_TRUE(run.Session.WaitForText(PausePrompt)) << run.Session.ScreenText();
    EXPECT_TRUE(run.Session.WaitForText(std::string("For file: ") + c.Opened)) << run.Session.ScreenText();
  }
}

// The comment question takes y, Y, n and N only: no other keystroke answers
// it, Esc included, nor Alt-y, whose codes are 0 and the scan code of Y.
TEST(Keystrokes, OnlyYesOrNoAnswersTheCommentQuestion) {
  TempFile file(TwoEntryArchive("a note"));
  const Keystroke ignored[] = {
      {"a two-byte character", {"\xc3\xbf"}},
      {"a four-byte character", {"\xf0\x9f\x98\x80"}},
      {"Alt-y", {"\x1by"}},
      {"Alt-n", {"\x1bn"}},
      {"cursor down", {"\x1b[B"}},
      {"F1", {"\x1bOP"}},
      {"Esc alone", {"\x1b"}},
  };
  TerminalRun run(Program::Marlune, file.Directory);
  ASSERT_TRUE(run.AtPrompt());
  run.Session.SendKeys("archive.zip\r");
  ASSERT_TRUE(run.Session.WaitForText("View the zipfile comment Y/N?"));
  run.Session.Settle(30);
  const std::string asked = run.Session.ScreenText();
  for (const Keystroke &key : ignored) {
    SCOPED_TRACE(key.Label);
    Type(run, key.Parts);
    usleep(AfterTheWaitMs * 1000);
    run.Session.Settle(50);
    EXPECT_EQ(run.Session.ScreenText(), asked);
  }
  run.Session.SendKeys("n");
  ASSERT_TRUE(run.Session.WaitForText("End of comment"));
  EXPECT_NE(run.Session.ScreenText().find("View the zipfile comment Y/N?N"), std::string::npos);
  EXPECT_EQ(run.Session.ScreenText().find("a note"), std::string::npos);
}

}  // namespace
}  // namespace viewertest
