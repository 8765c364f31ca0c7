// The console without a terminal: plain-text rows on standard output, keys
// from the bytes on standard input, and the I/O stop at end of input and on a
// closed pipe.
#include <gtest/gtest.h>

#include <string>

#include "tests/console/console_runs.h"

namespace {

using consoletest::RunPiped;

TEST(ConsolePipedTest, ScreenComesOutAsPlainRows) {
  const std::string script =
      "clear\n"
      "bright\ntext  Filename    Method\nend\nnormal\n"
      // The listing's overwrites within a row.
      "text averyveryverylongname.txt\nmove 14 2\ntext stored\nmove 26 2\ntext      12345\nend\n"
      // Glyphs, never escape sequences, and no beep.
      "text \\x01\\xc9\\x07\\x1b[1m\\x00\\xff|\nend\n"
      "text trailing blanks   \nend\n"
      "end\n"
      "text " + std::string(80, 'x') + "\nend\n"
      "text before clear\nclear\ntext after clear\nend\n"
      "dim\ntext unfinished";
  auto result = RunPiped(script, "");
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Errors, "");
  EXPECT_EQ(result.Output,
            " Filename    Method\r\n"
            "averyveryverystoredme.txt     12345\r\n"
            "☺╔←[1m \u00A0|\r\n"
            "trailing blanks\r\n"
            "\r\n" +
                std::string(80, 'x') +
                "\r\n"
                "\r\n"
                "before clear\r\n"
                "after clear\r\n"
                "unfinished\r\n");
  EXPECT_EQ(result.Output.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.Output.find('\a'), std::string::npos);
}

TEST(ConsolePipedTest, RowsThatScrollAwayComeOutOnce) {
  std::string script;
  std::string expected;
  for (int line = 1; line <= 60; ++line) {
    script += "text row " + std::to_string(line) + "\nend\n";
    expected += "row " + std::to_string(line) + "\r\n";
  }
  auto result = RunPiped(script, "");
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Output, expected);
}

// Rows written as one text with their line end (a listing's rows, which go
// straight to the output when piped) leave the console as the same rows
// written text first and line end after: the same output, the cursor in the
// same place, and a row written over afterwards shows what they left on it.
TEST(ConsolePipedTest, WholeRowsComeOutAsTheirTextAndLineEnd) {
  for (const int count : {1, 2, 23, 24, 25, 26, 49, 50, 51, 300}) {
    for (const std::string before : {"", "bright\ntext header\nend\nnormal\n", "move 1 20\n", "text open"}) {
      std::string whole = "clear\n" + before, separate = whole;
      for (int row = 1; row <= count; ++row) {
        const std::string text = "row " + std::to_string(row) + (row % 3 == 0 ? "   " : "");
        whole += "text " + text + "\\x0d\\x0a\n";
        separate += "text " + text + "\nend\n";
      }
      const std::string after = "where\nmove 3 10\ntext XY\nmove 1 25\ntext last\nend\nwhere\nmove 1 1\ntext top\n";
      SCOPED_TRACE(std::to_string(count) + " rows after \"" + before + "\"");
      const auto straight = RunPiped(whole + after, "");
      const auto stepwise = RunPiped(separate + after, "");
      EXPECT_EQ(straight.ExitStatus, 0);
      EXPECT_EQ(straight.Output, stepwise.Output);
    }
  }
}

TEST(ConsolePipedTest, KeysAreTheBytesOnStandardInput) {
  // ESC and a letter arriving together is Alt and that letter; a line input
  // takes no character past its capacity.
  auto result = RunPiped("keys 3\nline 20\nkeys 3\nline 3\nkeys 1", "a\x1b[Ax yz\x7f\n\r\x1b" "abcdef\n ");
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Errors, "");
  EXPECT_EQ(result.Output,
            "97 0 72\r\n"
            "x y\r\n"
            "[x y]\r\n"
            "13 0 30\r\n"
            "bcd\r\n"
            "[bcd]\r\n"
            "32\r\n");
}

TEST(ConsolePipedTest, EndOfInputIsTheIoStop) {
  struct Case {
    const char* Script;
    const char* Input;
    const char* Output;
    const char* Errors;
  };
  const Case cases[] = {
      {"text hello\nend\nkeys 1", "", "hello\r\n", "Runtime error 100 at ReadKeyNoEcho.\r\n"},
      {"keys 3", "ab", "97 98\r\n", "Runtime error 100 at ReadKeyNoEcho.\r\n"},
      {"keys 2", "\x1b", "27\r\n", "Runtime error 100 at ReadKeyNoEcho.\r\n"},
      {"keys 3", "\x1b[1;", "0 0\r\n", "Runtime error 100 at ReadKeyNoEcho.\r\n"},
      {"text > \nline 10", "abc", "> abc\r\n", "Runtime error 100 at ReadEditedLine.\r\n"},
      {"line 10", "", "", "Runtime error 100 at ReadEditedLine.\r\n"},
  };
  for (const Case& c : cases) {
    auto result = RunPiped(c.Script, c.Input);
    EXPECT_EQ(result.ExitStatus, 100) << c.Script;
    EXPECT_EQ(result.Output, c.Output) << c.Script;
    EXPECT_EQ(result.Errors, c.Errors) << c.Script;
  }
}

TEST(ConsolePipedTest, OutputThatCannotBeWritten) {
  struct Case {
    const char* Script;
    const char* Errors;
  };
  const Case cases[] = {
      // A failed write is reported at the output operation whose output it
      // held: the text, not the end or the key read whose flush found it ...
      {"text x\nend", "Runtime error 028 at WriteText.\r\n"},
      {"text x\nend\nkeys 1", "Runtime error 028 at WriteText.\r\n"},
      // ... and the operation that filled the buffer when it goes out there
      // (plain rows go out when the line end finishes them).
      {"repeat 100000 a long listing row", "Runtime error 028 at WriteLineEnd.\r\n"},
  };
  for (const Case& c : cases) {
    testsupport::PipedOptions full;
    full.OutputFile = "/dev/full";
    auto result = testsupport::RunPiped(consoletest::ExercisePath, {c.Script}, "k", full);
    EXPECT_EQ(result.ExitStatus, 28) << c.Script;
    EXPECT_EQ(result.Errors, c.Errors) << c.Script;
    // A pipe without a reader ends the run at once and without a word, as a
    // writer killed by SIGPIPE ends: a shell sees 141.
    result = RunPiped(c.Script, "k", true);
    EXPECT_EQ(result.ExitStatus, 141) << c.Script;
    EXPECT_EQ(result.Errors, "") << c.Script;
  }
}

TEST(ConsolePipedTest, BreakKeyOnStandardInput) {
  auto result = RunPiped("keys 3\ntext not reached", "a\x03" "b");
  EXPECT_EQ(result.ExitStatus, 255);
  EXPECT_EQ(result.Output, "97 ^C\r\n");
}

TEST(ConsolePipedTest, LongOutputStreamsThrough) {
  // Two million bytes pass through the 64 KiB buffer; every row arrives once,
  // in order.
  auto result = RunPiped("repeat 50000 0123456789012345678901234567890123456", "");
  EXPECT_EQ(result.ExitStatus, 0);
  ASSERT_EQ(result.Output.size(), 50000u * 39u);
  EXPECT_EQ(result.Output.substr(result.Output.size() - 39), "0123456789012345678901234567890123456\r\n");
}

}  // namespace
