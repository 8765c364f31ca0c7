// The codes that ReadKeyNoEcho gives for typed characters, in a terminal and
// piped: a character's code page 437 code when that code is a printable glyph,
// else 254, so that no typed character gives the code of Backspace (8), a
// line end (10, 13) or Esc (27); the keys' own bytes keep their codes, and
// Ctrl-Z gives 26 where the program cannot be stopped (the harness's terminal
// runs it in an orphaned process group).
#include <gtest/gtest.h>

#include <string>

#include "tests/console/console_runs.h"

namespace {

struct Typed {
  const char* Bytes;
  const char* Code;
};

const Typed Table[] = {
    {"\xe2\x99\xaa", "254"},  // ♪, code page 437's 13
    {"\xe2\x97\x99", "254"},  // ◙, 10
    {"\xe2\x97\x98", "254"},  // ◘, 8
    {"\xe2\x86\x90", "254"},  // ←, 27
    {"\xe2\x98\xba", "254"},  // ☺, 1
    {"\xe2\x8c\x82", "254"},  // ⌂, 127
    {"q", "113"},
    {"\xc3\xa9", "130"},      // é
    {"\xe2\x96\x91", "176"},  // ░
    {"\xe4\xb8\x80", "254"},  // 一, none
    {"\r", "13"},
    {"\x7f", "8"},
    {"\x01", "1"},
    {"\x1a", "26"},  // Ctrl-Z where the program cannot be stopped: piped, or in an orphaned group
};

std::string AllBytes() {
  std::string bytes;
  for (const Typed& typed : Table) bytes += typed.Bytes;
  return bytes;
}

std::string AllCodes() {
  std::string codes;
  for (const Typed& typed : Table) codes += std::string(typed.Code) + " ";
  return codes;
}

const std::string Script = "keys " + std::to_string(std::size(Table));

TEST(TypedCodesTest, InATerminal) {
  consoletest::TerminalRun run(consoletest::ExercisePath, {Script + "\ntext done"});
  run.Session.Settle(100);
  run.Session.SendKeys(AllBytes());
  ASSERT_TRUE(run.Session.WaitForText("done")) << run.Session.ScreenText();
  EXPECT_EQ(run.Session.RowText(1), AllCodes().substr(0, AllCodes().size() - 1));
  EXPECT_EQ(run.Session.WaitForExit(), 0);
}

TEST(TypedCodesTest, Piped) {
  const consoletest::PipedResult result = consoletest::RunPiped(Script, AllBytes());
  EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(result.Output, AllCodes().substr(0, AllCodes().size() - 1) + "\r\n");
}

}  // namespace
