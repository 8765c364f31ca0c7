// The harness itself, with a shell as the program: what the emulator shows,
// attributes, the cursor, exit statuses and the terminal modes.
#include "tests/support/terminal_session.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using testsupport::TerminalSession;

TEST(TerminalSessionTest, ShowsTextAttributesAndCursorAndExitStatus) {
  // The shell's printf turns the octal escapes into bytes: \342\225\224 is the one glyph ╔, and
  // \033[3;5H moves the cursor to row 3, column 5.
  TerminalSession session("/bin/sh", {"-c", "printf 'ab\\033[1mCD\\033[0m\\342\\225\\224\\033[3;5H'; exit 7"});
  ASSERT_TRUE(session.WaitForText("abCD╔"));
  // The cursor move follows the awaited text, so seeing the text does not yet mean that the move
  // has arrived.
  EXPECT_EQ(session.WaitForExit(), 7);
  EXPECT_EQ(session.RowText(1), "abCD╔");
  EXPECT_FALSE(session.Cell(1, 2).Bold);
  EXPECT_TRUE(session.Cell(1, 3).Bold);
  EXPECT_EQ(session.Cell(1, 4).Glyph, "D");
  EXPECT_EQ(session.Cell(1, 5).Glyph, "╔");
  EXPECT_EQ(session.Cell(2, 1).Glyph, " ");
  EXPECT_EQ(session.CursorRow(), 3);
  EXPECT_EQ(session.CursorColumn(), 5);
}

// A glyph whose UTF-8 bytes arrive in two reads of the pseudo-terminal shows
// as that glyph, not as replacement characters.
TEST(TerminalSessionTest, GlyphSplitBetweenTwoReadsShowsWhole) {
  // Each pause falls inside a glyph: after two of the three bytes of ╔, then between the two bytes
  // of é.
  TerminalSession session("/bin/sh", {"-c", "printf 'a\\342\\225'; sleep 0.3; printf '\\224b'; sleep 0.3; printf '\\303'; sleep 0.3; printf '\\251'"});
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(session.RowText(1), "a╔bé");
}

TEST(TerminalSessionTest, WindowIs80x25AndTermIsXterm) {
  // stty prints rows before columns, the order of the constructor's arguments too.
  TerminalSession session("/bin/sh", {"-c", "echo \"$(stty size) $TERM $(pwd)\""}, 25, 80, "/tmp");
  EXPECT_TRUE(session.WaitForText("25 80 xterm-256color /tmp"));
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(TerminalSessionTest, SendsKeysAndSeesModesChange) {
  // "ready" comes after stty, so once it shows, raw mode is on and head gets the three keys
  // without a line end.
  TerminalSession session("/bin/sh", {"-c", "stty raw -echo; echo ready; head -c 3 >/dev/null; echo got"});
  ASSERT_TRUE(session.WaitForText("ready"));
  EXPECT_NE(session.TerminalModes(), session.InitialModes());
  session.SendKeys("xyz");
  EXPECT_TRUE(session.WaitForText("got"));
  EXPECT_EQ(session.WaitForExit(), 0);
  // Nothing in the script restores the modes, so they still differ after the exit.
  EXPECT_NE(session.TerminalModes(), session.InitialModes());
  EXPECT_NE(session.RawOutput().find("ready"), std::string::npos);
}

TEST(TerminalSessionTest, TimesOutInsteadOfHanging) {
  TerminalSession session("/bin/sh", {"-c", "sleep 30"});
  EXPECT_FALSE(session.WaitForText("never", 200));
  // -1 means that the time ran out; the program still runs and can take the signal.
  EXPECT_EQ(session.WaitForExit(200), -1);
  session.SendSignal(SIGTERM);
  // Death by a signal reads as 128 plus its number, here 128 + 15 = 143.
  EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
}

TEST(TerminalSessionTest, ReportsAProgramThatCannotStart) {
  TerminalSession session("/nonexistent/program");
  // A failed start shows up only as the exit status, 127 as in a shell.
  EXPECT_EQ(session.WaitForExit(), 127);
}

}  // namespace
