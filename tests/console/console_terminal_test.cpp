// The console in a real terminal: the exercise program in a pseudo-terminal,
// the screen read back from libvterm.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/console/console_runs.h"

namespace {

using consoletest::ResetSequence;
using consoletest::ExercisePath;
using consoletest::TerminalRun;

constexpr const char* LowGlyphs[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                       "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                       "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
// bytes(range(128, 256)).decode("cp437"), one glyph per byte.
const std::vector<std::string> HighGlyphs = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å", "É", "æ", "Æ", "ô", "ö", "ò",
    "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½",
    "¼", "¡", "«", "»", "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐", "└", "┴",
    "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫",
    "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ",
    "ε", "∩", "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0"};

std::string Hex(int byte) {
  static const char digits[] = "0123456789abcdef";
  return std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
}

// Reads the program's output until check holds (true) or 5 s have passed: a
// loaded machine may take longer than the escape wait to answer.
template <typename Check>
bool WaitUntil(TerminalRun& run, Check check) {
  for (int i = 0; i < 250; ++i) {
    if (check()) return true;
    run.Session.Settle(20);
  }
  return check();
}

// The exercise program ended with status, and left the terminal as it found it.
void ExpectEndedAndRestored(TerminalRun& run, int status) {
  EXPECT_EQ(run.Session.WaitForExit(), status);
  EXPECT_EQ(run.Session.TerminalModes(), run.Session.InitialModes());
  const std::string& raw = run.Session.RawOutput();
  ASSERT_GE(raw.size(), std::string(ResetSequence).size());
  EXPECT_EQ(raw.substr(raw.size() - std::string(ResetSequence).size()), ResetSequence);
}

TEST(ConsoleTerminalTest, EveryByteShowsAsItsCodePage437Glyph) {
  // Rows 1 and 2: bytes 0x00-0x1F without the four that act, then 0x7F; rows 3
  // and 4: 0x80-0xBF and 0xC0-0xFF.
  std::string script = "clear\ntext ";
  for (int byte = 0; byte < 32; ++byte)
    if (byte != 7 && byte != 8 && byte != 10 && byte != 13) script += Hex(byte);
  script += "\\x7f\nend\nend\ntext ";
  for (int byte = 0x80; byte < 0xC0; ++byte) script += Hex(byte);
  script += "\nend\ntext ";
  for (int byte = 0xC0; byte < 0x100; ++byte) script += Hex(byte);
  script += "\nend\ntext \\x1b[2J\\x1b]0;title\\x07\\x9b1m\nkeys 1";
  TerminalRun run(ExercisePath, {script});
  ASSERT_TRUE(run.Session.WaitForText("←[2J"));
  int column = 1;
  for (int byte = 0; byte < 32; ++byte) {
    if (byte == 7 || byte == 8 || byte == 10 || byte == 13) continue;
    EXPECT_EQ(run.Session.Cell(1, column++).Glyph, byte == 0 ? " " : LowGlyphs[byte]) << byte;
  }
  EXPECT_EQ(run.Session.Cell(1, column).Glyph, "⌂");
  for (int byte = 0x80; byte < 0x100; ++byte) {
    int row = byte < 0xC0 ? 3 : 4;
    EXPECT_EQ(run.Session.Cell(row, (byte & 0x3F) + 1).Glyph, HighGlyphs[static_cast<std::size_t>(byte - 0x80)])
        << byte;
  }
  // Control sequences in the text are shown, never obeyed: the screen was not
  // cleared, the title not set, the 8-bit CSI not taken.
  EXPECT_EQ(run.Session.RowText(5), "←[2J←]0;title¢1m");
  EXPECT_EQ(run.Session.CursorRow(), 5);
  run.Session.SendKeys("x");
  ExpectEndedAndRestored(run, 0);
}

TEST(ConsoleTerminalTest, ActingBytesWrapAndScrollAgreeWithTheModel) {
  std::string script =
      "clear\n"
      "text ab\\x08X\\x07\n"         // row 1: aX (and a beep)
      "end\n"
      "text abc\\x0dZ\\x0acd\n"      // row 2: Zbc, row 3: cd from column 2
      "end\n"
      "text \\x08\\x08Q\n"           // row 4: backspace stops at column 1
      "end\n";
  script += "text " + std::string(80, 'w') + "\nend\n";  // rows 5 and 6 (empty)
  script += "text " + std::string(81, 'v') + "\nwhere\nend\n";  // rows 7 and 8
  script += "move 81 1\nmove 0 1\nmove 1 26\nmove 1 0\nwhere\nend\n";  // row 9: ignored moves
  script += "move 70 12\ntext 1234567890123\nwhere\n";  // wraps onto row 13
  script += "keys 1";
  TerminalRun run(ExercisePath, {script});
  ASSERT_TRUE(run.Session.WaitForText("13,3")) << run.Session.ScreenText();
  run.Session.Settle(50);
  EXPECT_EQ(run.Session.RowText(1), "aX");
  EXPECT_EQ(run.Session.RowText(2), "Zbc");
  EXPECT_EQ(run.Session.RowText(3), " cd");
  EXPECT_EQ(run.Session.RowText(4), "Q");
  EXPECT_EQ(run.Session.RowText(5), std::string(80, 'w'));
  EXPECT_EQ(run.Session.RowText(6), "");
  EXPECT_EQ(run.Session.RowText(7), std::string(80, 'v'));
  EXPECT_EQ(run.Session.RowText(8), "v8,2");
  EXPECT_EQ(run.Session.RowText(9), "9,1");
  EXPECT_EQ(run.Session.RowText(12), std::string(69, ' ') + "12345678901");
  EXPECT_EQ(run.Session.RowText(13), "2313,3");
  EXPECT_EQ(run.Session.CursorRow(), 13);
  EXPECT_EQ(run.Session.CursorColumn(), 7);
  EXPECT_NE(run.Session.RawOutput().find('\a'), std::string::npos);
  run.Session.SendKeys(" ");
  ExpectEndedAndRestored(run, 0);
}

TEST(ConsoleTerminalTest, ScrollsBelowTheLastRowAndAFullLastRowWrapsAtOnce) {
  std::string script = "clear\n";
  for (int line = 1; line <= 30; ++line) script += "text line " + std::to_string(line) + "\nend\n";
  script += "text " + std::string(80, 'z') + "\nwhere\nkeys 1";
  TerminalRun run(ExercisePath, {script});
  ASSERT_TRUE(run.Session.WaitForText("25,1"));
  run.Session.Settle(50);
  // 30 lines, a full row that wraps at once (scrolling again) and the cursor's row.
  for (int row = 1; row <= 23; ++row) EXPECT_EQ(run.Session.RowText(row), "line " + std::to_string(row + 7));
  EXPECT_EQ(run.Session.RowText(24), std::string(80, 'z'));
  EXPECT_EQ(run.Session.RowText(25), "25,1");
  EXPECT_EQ(run.Session.CursorRow(), 25);
  EXPECT_EQ(run.Session.CursorColumn(), 5);
  run.Session.SendKeys("q");
  ExpectEndedAndRestored(run, 0);
}

TEST(ConsoleTerminalTest, WindowIsTheWholeTerminal) {
  TerminalRun run(ExercisePath, {"clear\nmove 100 40\ntext here\nmove 101 40\ntext !\nkeys 1"}, "", 40, 100);
  ASSERT_TRUE(run.Session.WaitForText("ere!")) << run.Session.ScreenText();
  // "here" at column 100 wraps and scrolls the 40-row window.
  EXPECT_EQ(run.Session.RowText(39), std::string(99, ' ') + "h");
  EXPECT_EQ(run.Session.RowText(40), "ere!");
  run.Session.SendKeys("q");
  ExpectEndedAndRestored(run, 0);
}

TEST(ConsoleTerminalTest, BrightDimAndNormalCells) {
  TerminalRun run(ExercisePath, {"clear\ntext s\nbright\ntext BB\ndim\ntext d\nbright\ntext b\nnormal\ntext n\nkeys 1"});
  ASSERT_TRUE(run.Session.WaitForText("sBBdbn"));
  const bool bold[] = {false, true, true, false, true, false};
  for (int column = 1; column <= 6; ++column) EXPECT_EQ(run.Session.Cell(1, column).Bold, bold[column - 1]) << column;
  const std::string& raw = run.Session.RawOutput();
  EXPECT_NE(raw.find("\x1b[1mBB\x1b[22md\x1b[1mb\x1b[0mn"), std::string::npos);
  // No alternate screen, no other attribute.
  EXPECT_EQ(raw.find("\x1b[?1049"), std::string::npos);
  EXPECT_EQ(raw.find("\x1b[?47"), std::string::npos);
  run.Session.SendKeys("q");
  ExpectEndedAndRestored(run, 0);
}

TEST(ConsoleTerminalTest, KeyTableSample) {
  struct Key {
    const char* Bytes;
    const char* Codes;
  };
  const Key keys[] = {
      {"\x1b[A", "0 72"},   {"\x1b[B", "0 80"},   {"\x1bOC", "0 77"},   {"\x1b[D", "0 75"},
      {"\x1b[H", "0 71"},   {"\x1bOF", "0 79"},   {"\x1b[5~", "0 73"},  {"\x1b[6~", "0 81"},
      {"\x1b[2~", "0 82"},  {"\x1b[3~", "0 83"},  {"\x1bOP", "0 59"},   {"\x1b[21~", "0 68"},
      {"\x1b[23~", "0 133"}, {"\x1b[24~", "0 134"}, {"\x1b[1;5A", "0 72"}, {"\x1b[99~", "0 0"},
      {"\x1b[Z", "0 0"},    {"\r", "13"},         {"\x7f", "8"},        {"\x08", "8"},
      {"\xe9", "233"},      {"\xff", "255"},      {"a", "97"},          {"\x1bx", "0 45"},
  };
  std::string bytes, expected;
  int count = 0;
  for (const Key& key : keys) {
    bytes += key.Bytes;
    expected += std::string(key.Codes) + " ";
    for (const char* c = key.Codes; *c; ++c) count += *c == ' ';
    ++count;
  }
  TerminalRun run(ExercisePath, {"clear\ntext ready\nend\nkeys " + std::to_string(count)});
  ASSERT_TRUE(run.Session.WaitForText("ready"));
  run.Session.SendKeys(bytes);
  ASSERT_TRUE(run.Session.WaitForExit() == 0) << run.Session.ScreenText();
  std::string screen = run.Session.RowText(2) + run.Session.RowText(3);
  expected.pop_back();
  EXPECT_EQ(screen, expected);
  EXPECT_EQ(run.Session.TerminalModes(), run.Session.InitialModes());
}

TEST(ConsoleTerminalTest, EscAloneGives27WithinAShortWait) {
  TerminalRun run(ExercisePath, {"clear\ntext ready\nend\nkeys 3"});
  ASSERT_TRUE(run.Session.WaitForText("ready"));
  run.Session.SendKeys("\x1b");
  ASSERT_TRUE(run.Session.WaitForText("27", 1000));
  run.Session.SendKeys("\x1b");
  ASSERT_TRUE(run.Session.WaitForText("27 27", 1000));
  // An ESC followed by a byte that starts no sequence is Esc, then that key.
  run.Session.SendKeys("\x1b\x01");
  EXPECT_EQ(run.Session.WaitForExit(), 0);
  EXPECT_EQ(run.Session.RowText(2), "27 27 27");
  run.Session.Settle(50);
}

TEST(ConsoleTerminalTest, LineEditing) {
  struct Case {
    std::vector<std::string> Keys;  // sent one after another
    const char* Echo;               // row 1 when the line is entered
    const char* Result;
  };
  const Case cases[] = {
      {{"abc\x7f" "d\r"}, "> abd", "[abd]"},
      {{"abc\x08\x08\x08\x08xy\n"}, "> xy", "[xy]"},
      {{"abc", "\x1b", "de\r"}, "> de", "[de]"},
      {{"a\x1b[Ab\x1bOPc\x1b[15~\x01\tz\r"}, "> abcz", "[abcz]"},
      {{"\r"}, ">", "[]"},
      // UTF-8: a character is one key, appended and erased whole; a byte of no
      // valid sequence is a key of its own and shows as its code page 437 glyph.
      {{"caf\xc3\xa9.zip\r"}, "> café.zip", "[café.zip]"},
      {{"caf\xc3\xa9\x7f\r"}, "> caf", "[caf]"},
      {{"\xe6\x97\xa5\xe6\x9c\xac\x7f\xe8\xaa\x9e\r"}, "> 日語", "[日語]"},
      {{"\xf0\x9f\x98\x80!\r"}, "> 😀!", "[😀!]"},
      {{"a\xb0\xc3(\r"}, "> a░├(", "[a░├(]"},
      // Alt and a letter is a key without a character: ignored, the line stays.
      {{"thr", "\x1bx", "ee.zip\r"}, "> three.zip", "[three.zip]"},
  };
  for (const Case& c : cases) {
    TerminalRun run(ExercisePath, {"clear\ntext > \nline 255\nkeys 1"});
    ASSERT_TRUE(run.Session.WaitForText(">"));
    for (const std::string& keys : c.Keys) {
      run.Session.SendKeys(keys);
      run.Session.Settle(120);  // longer than the escape wait
    }
    ASSERT_TRUE(run.Session.WaitForText("]")) << c.Result;
    EXPECT_EQ(run.Session.RowText(1), c.Echo);
    EXPECT_EQ(run.Session.RowText(2), c.Result);
    EXPECT_EQ(run.Session.CursorRow(), 3);
    run.Session.SendKeys("q");
    ExpectEndedAndRestored(run, 0);
  }
}

TEST(ConsoleTerminalTest, LineInputKeeps126CharactersAndNoneBeyondCapacity) {
  std::string typed;
  for (int i = 0; i < 130; ++i) typed += static_cast<char>('a' + i % 26);
  {
    TerminalRun run(ExercisePath, {"clear\ntext " + std::string(70, '-') + "\nline 255\nwhere\nkeys 1"});
    ASSERT_TRUE(run.Session.WaitForText("----"));
    run.Session.SendKeys(typed + "\r");
    ASSERT_TRUE(run.Session.WaitForText("]"));
    run.Session.Settle(50);
    // 70 + 126 characters: rows 1 and 2 full, 36 on row 3.
    EXPECT_EQ(run.Session.RowText(1), std::string(70, '-') + typed.substr(0, 10));
    EXPECT_EQ(run.Session.RowText(2), typed.substr(10, 80));
    EXPECT_EQ(run.Session.RowText(3), typed.substr(90, 36));
    EXPECT_EQ(run.Session.RowText(4), "[" + typed.substr(0, 79));
    EXPECT_EQ(run.Session.RowText(5), typed.substr(79, 47) + "]");
    EXPECT_EQ(run.Session.RowText(6), "6,1");
    run.Session.SendKeys("q");
    ExpectEndedAndRestored(run, 0);
  }
  {
    // A character that would take the text past its capacity is not taken:
    // two-byte characters into 7 bytes take three of them.
    TerminalRun run(ExercisePath, {"clear\ntext > \nline 7\nkeys 1"});
    ASSERT_TRUE(run.Session.WaitForText(">"));
    run.Session.SendKeys("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9x\r");
    ASSERT_TRUE(run.Session.WaitForText("]"));
    EXPECT_EQ(run.Session.RowText(1), "> éééx");
    EXPECT_EQ(run.Session.RowText(2), "[éééx]");
    run.Session.SendKeys("q");
    ExpectEndedAndRestored(run, 0);
  }
}

TEST(ConsoleTerminalTest, BackspaceAndEscGoBackOverAWrap) {
  TerminalRun run(ExercisePath, {"clear\ntext " + std::string(78, '-') + "\nline 255\nkeys 1"});
  ASSERT_TRUE(run.Session.WaitForText("----"));
  run.Session.SendKeys("abcd");
  ASSERT_TRUE(run.Session.WaitForText("cd"));
  run.Session.SendKeys("\x7f\x7f\x7f");
  EXPECT_TRUE(WaitUntil(run, [&] { return run.Session.RowText(2).empty(); }));
  EXPECT_EQ(run.Session.RowText(1), std::string(78, '-') + "a");
  EXPECT_EQ(run.Session.RowText(2), "");
  EXPECT_EQ(run.Session.CursorRow(), 1);
  EXPECT_EQ(run.Session.CursorColumn(), 80);
  run.Session.SendKeys("xyz");
  EXPECT_TRUE(WaitUntil(run, [&] { return run.Session.RowText(2) == "yz"; }));
  EXPECT_EQ(run.Session.RowText(1), std::string(78, '-') + "ax");
  EXPECT_EQ(run.Session.RowText(2), "yz");
  run.Session.SendKeys("\x1b");
  EXPECT_TRUE(WaitUntil(run, [&] { return run.Session.RowText(1) == std::string(78, '-'); }));
  EXPECT_EQ(run.Session.RowText(2), "");
  EXPECT_EQ(run.Session.CursorRow(), 1);
  EXPECT_EQ(run.Session.CursorColumn(), 79);
  run.Session.SendKeys("ok\r");
  ASSERT_TRUE(run.Session.WaitForText("[ok]"));
  run.Session.SendKeys("q");
  ExpectEndedAndRestored(run, 0);
}

TEST(ConsoleTerminalTest, NumbersAndFixedPoint) {
  TerminalRun run(ExercisePath, {"clear\nnumber 4294967295\ntext |\nnumber 0 5\ntext |\nnumber 123 2\ntext |\n"
      "fixed 45.678 8 1\ntext |\nfixed -0.001 6 2\ntext |\nfixed 2.5 0 0\ntext |\nfixed 99.95 3 1\ntext |\n"
      "pad 6 ab\ntext |\nchar 41 3\ntext |\nkeys 1"});
  ASSERT_TRUE(run.Session.WaitForText("|"));
  run.Session.Settle(50);
  EXPECT_EQ(run.Session.RowText(1), "4294967295|    0|123|    45.7| -0.00|3|100.0|    ab|  A|");
  run.Session.SendKeys("q");
  ExpectEndedAndRestored(run, 0);
}

TEST(ConsoleTerminalTest, BreakKeyWhileWaitingForAKey) {
  TerminalRun run(ExercisePath, {"clear\ntext waiting\nend\nkeys 5"});
  ASSERT_TRUE(run.Session.WaitForText("waiting"));
  run.Session.SendKeys("ab");
  ASSERT_TRUE(run.Session.WaitForText("97 98"));
  run.Session.SendKeys("\x03" "cd");
  ExpectEndedAndRestored(run, 255);
  EXPECT_EQ(run.Session.RowText(1), "waiting");
  // The keys typed after the break are discarded, not read.
  EXPECT_EQ(run.Session.RowText(2), "97 98 ^C");
  EXPECT_EQ(run.Session.CursorRow(), 3);
  EXPECT_EQ(run.Session.CursorColumn(), 1);
}

TEST(ConsoleTerminalTest, BreakKeyWhileWritingALongOutput) {
  for (bool bySignal : {false, true}) {
    TerminalRun run(ExercisePath, {"clear\nrepeat 0 an endless listing"});
    ASSERT_TRUE(run.Session.WaitForText("an endless listing"));
    if (bySignal) {
      run.Session.SendSignal(SIGINT);
    } else {
      run.Session.SendKeys("\x03");
    }
    ExpectEndedAndRestored(run, 255);
    EXPECT_NE(run.Session.ScreenText().find("^C"), std::string::npos) << bySignal;
    EXPECT_EQ(run.Session.CursorColumn(), 1);
  }
}

TEST(ConsoleTerminalTest, TerminalRestoredAfterEveryEnding) {
  struct Ending {
    const char* Script;
    const char* Keys;
    int Status;
    const char* Shown;
  };
  const Ending endings[] = {
      {"clear\nbright\ntext done", "", 0, "done"},                         // normal end
      {"clear\nbright\ntext x\nkeys 1\nexit 4", "q", 4, "113"},             // RunEnd, as FinishRun
      {"clear\nbright\ntext x\nkeys 1", "\x1b", 0, "27"},                  // Esc, read as a key
      {"clear\nbright\ntext x\nstop 2", "", 2, "Runtime error 002 at Exercise."},  // the I/O stop
      {"clear\nbright\ntext x\nkeys 1", "\x03", 255, "^C"},                // the break key
      {"clear\nbright\ntext x\nthrow", "", 217, "Runtime error 217 at RunMainSequence."},  // unexpected
  };
  for (const Ending& ending : endings) {
    TerminalRun run(ExercisePath, {ending.Script});
    ASSERT_TRUE(run.Session.WaitForText("x") || run.Session.WaitForText("done")) << ending.Script;
    run.Session.SendKeys(ending.Keys);
    ExpectEndedAndRestored(run, ending.Status);
    EXPECT_TRUE(run.Session.WaitForText(ending.Shown, 100)) << ending.Script << "\n" << run.Session.ScreenText();
  }
}

// The I/O stop's report after bright text: in the start-up attribute.
TEST(ConsoleTerminalTest, TheStopsReportIsInTheStartupAttribute) {
  TerminalRun run(ExercisePath, {"clear\nbright\ntext x\nstop 2"});
  ExpectEndedAndRestored(run, 2);
  ASSERT_EQ(run.Session.RowText(1), "xRuntime error 002 at Exercise.");
  EXPECT_TRUE(run.Session.Cell(1, 1).Bold);
  for (int column = 2; column <= 31; ++column) EXPECT_FALSE(run.Session.Cell(1, column).Bold) << column;
}

// Whether the default action of signal ends a process, as the system says: a
// child that takes it with the default action ends by it.
bool DefaultEndsTheProcess(int signal) {
  const pid_t child = fork();
  if (child == 0) {
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    raise(signal);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

// Every catchable signal whose default ends the process, the real-time ones
// included, restores the terminal's modes and attribute and ends the program
// by that signal; the break (SIGINT) ends it with 255. SIGPIPE is ignored: a
// closed pipe is a failed write.
TEST(ConsoleTerminalTest, EndingSignalsRestoreTheTerminalAndEndByTheSignal) {
  int tested = 0;
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    if (signal == SIGKILL || signal == SIGPIPE || (signal > SIGSYS && signal < SIGRTMIN)) continue;
    if (!DefaultEndsTheProcess(signal)) continue;
    SCOPED_TRACE("signal " + std::to_string(signal));
    TerminalRun run(ExercisePath, {"clear\nbright\ntext waiting\nkeys 1"});
    ASSERT_TRUE(run.Session.WaitForText("waiting"));
    run.Session.SendSignal(signal);
    ExpectEndedAndRestored(run, signal == SIGINT ? 255 : 128 + signal);
    ++tested;
  }
  // SIGPWR, SIGSTKFLT and SIGIO among them, and 31 or more real-time signals.
  EXPECT_GE(tested, 50);
}

// In the harness the program leads a session of its own, so its process group
// is orphaned and the system refuses to stop it: Ctrl-Z is a key like any
// other, and the screen stays as it was, attributes included.
TEST(ConsoleTerminalTest, CtrlZIsAKeyWhereTheProgramCannotBeStopped) {
  TerminalRun run(ExercisePath, {"clear\nbright\ntext top\nnormal\nmove 5 3\ntext there\nkeys 2"});
  ASSERT_TRUE(run.Session.WaitForText("there"));
  run.Session.Settle(30);
  run.Session.SendKeys("\x1a");
  ASSERT_TRUE(run.Session.WaitForText("there26"));
  run.Session.SendKeys("k");
  EXPECT_EQ(run.Session.WaitForExit(), 0);
  EXPECT_EQ(run.Session.RowText(1), "top");
  EXPECT_TRUE(run.Session.Cell(1, 1).Bold);
  EXPECT_EQ(run.Session.RowText(3), "    there26 107");
  EXPECT_FALSE(run.Session.Cell(3, 5).Bold);
  EXPECT_EQ(run.Session.TerminalModes(), run.Session.InitialModes());
}

// Under a shell with job control Ctrl-Z stops the program: the terminal is
// restored before the stop (the shell reads a line in it with echo), and on
// resume raw mode and the screen come back, and the key read goes on.
TEST(ConsoleTerminalTest, CtrlZStopsTheProgramUnderJobControl) {
  const std::string shell =
      "set -m; \"$0\" \"$1\"; echo \"stopped $?\"; read answer; echo \"read $answer\"; fg >/dev/null; "
      "echo \"ended $?\"; read answer";
  testsupport::TerminalSession session(
      "/bin/sh", {"-c", shell, CONSOLE_EXERCISE_PATH, "clear\nbright\ntext top\nnormal\nmove 5 3\ntext there\nkeys 2"});
  ASSERT_TRUE(session.WaitForText("there"));
  session.Settle(30);
  session.SendKeys("\x1a");
  ASSERT_TRUE(session.WaitForText("stopped 148")) << session.ScreenText();
  EXPECT_EQ(session.TerminalModes(), session.InitialModes());
  const std::size_t stopped = session.RawOutput().find("stopped 148");
  EXPECT_NE(session.RawOutput().rfind(ResetSequence, stopped), std::string::npos);
  // Echo is on: the line typed shows as it is typed.
  session.SendKeys("yes");
  ASSERT_TRUE(session.WaitForText("stopped 148\nyes")) << session.ScreenText();
  session.SendKeys("\r");
  // Resumed: the screen is drawn anew, and the keys are read raw, unechoed.
  ASSERT_TRUE(session.WaitForText("    there")) << session.ScreenText();
  session.Settle(100);
  EXPECT_NE(session.RawOutput().find("read yes"), std::string::npos);
  EXPECT_EQ(session.ScreenText().find("stopped"), std::string::npos) << session.ScreenText();
  EXPECT_EQ(session.RowText(1), "top");
  EXPECT_TRUE(session.Cell(1, 1).Bold);
  session.SendKeys("kq");
  ASSERT_TRUE(session.WaitForText("ended 0")) << session.ScreenText();
  EXPECT_EQ(session.RowText(3), "    there107 113");
  EXPECT_EQ(session.TerminalModes(), session.InitialModes());
  session.SendKeys("\r");
  EXPECT_EQ(session.WaitForExit(), 0);
}

}  // namespace
