// The command line of both viewers: each kind of argument list, checked for its
// exit status and for what goes to which stream; and the archive operand in a
// terminal, where the run must be that of the same name typed at the prompt.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/viewer_run.h"
#include "tests/support/zip_fixture.h"

namespace viewertest {
namespace {

using testsupport::OneEntryArchive;
using testsupport::TempFile;

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Plain output with the line ends of rows filled to the 80th column taken out.
std::string Unwrapped(const std::string& output) {
  std::string joined;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2) {
    joined += output.substr(start, end - start);
    if (end - start != 80) joined += "\r\n";
  }
  return joined + output.substr(start);
}

// Keys after the prompt for a whole run of the one-entry archive: the pause
// after the summary, and in marlune the pause after the entry screen.
std::string KeysAfterPrompt(Program which) { return which == Program::Velnor ? " " : "  "; }

std::string Usage(Program which) {
  const std::string name = NameOf(which);
  const std::string select = " [--totals] [-i PATTERN] [-x PATTERN]";
  std::string usage = "Usage: " + name + " [--check[=pypi]] [--walk]" + select + " [--files-from FILE] [--] [ARCHIVE...]\n       " +
                      name + " --no-pause [--check[=pypi]] [--walk]" + select + " [--files-from FILE] [--] ARCHIVE...\n";
  if (which == Program::Velnor) {
    usage += "       velnor --list [--no-heading] [--utc] [--check[=pypi]]" + select + " [--files-from FILE] [--] ARCHIVE...\n";
  }
  return usage + "       " + name + " --json [--check[=pypi]] [--walk]" + select + " [--jobs N] [--files-from FILE] [--] ARCHIVE...\n       " +
         name + " --help | --version\n";
}

// The diagnosis and the usage on standard error.
std::string Misuse(Program which, const std::string& problem) {
  const std::string name = NameOf(which);
  return name + ": " + problem + "\n" + Usage(which) + "Try '" + name + " --help' for more information.\n";
}

// Whether every line of output parses alone, as Python's json and jq read JSON Lines.
bool EveryLineParses(const std::string& output) {
  for (const char* reader : {"jq -c -R fromjson > /dev/null",
                             "python3 -c 'import json, sys; [json.loads(line) for line in sys.stdin]'"}) {
    FILE* pipe = popen(reader, "w");
    if (pipe == nullptr) return false;
    const bool written = std::fwrite(output.data(), 1, output.size(), pipe) == output.size();
    if (pclose(pipe) != 0 || !written) return false;
  }
  return true;
}

// The whole output of a run with name typed at the prompt.
PipedResult TypedRun(Program which, const std::string& directory, const std::string& name) {
  return RunPiped(which, directory, " " + name + "\n" + KeysAfterPrompt(which));
}

// Copies the file at path to the name given, in the same directory.
void CopyAs(const TempFile& file, const std::string& name) {
  std::ofstream(file.Directory + "/" + name, std::ios::binary) << ReadWholeFile(file.Path);
}

enum class Expect {
  LikeTyped,  // the whole output of the run with Shown typed at the prompt
  NameShown,  // a whole run without error, Shown on the prompt row
  Help,       // the usage on standard output
  Version,    // the version line on standard output
  Misuse,     // Shown and the usage on standard error
  Json,       // JSON Lines on standard output, ending in an end record of the exit status
};

TEST(CommandLine, OptionsTable) {
  struct Case {
    const char* Label;
    std::vector<std::string> Arguments;
    Expect What;
    std::string Shown;
    int VelnorStatus, MarluneStatus;
  };
  // With ".zip", the 255 bytes ArchiveName holds; a typed line stops at 126.
  const std::string longest = std::string(251, 'n') + ".zip";
  const Case cases[] = {
      {"no arguments", {}, Expect::LikeTyped, "archive.zip", 0, 1},
      {"an archive", {"archive.zip"}, Expect::LikeTyped, "archive.zip", 0, 1},
      {"an empty name, as Enter alone", {""}, Expect::LikeTyped, "", 3, 1},
      {"a name longer than a typed line takes", {longest}, Expect::NameShown, longest, 0, 1},
      {"--help", {"--help"}, Expect::Help, "", 0, 0},
      {"--help after the archive", {"archive.zip", "--help"}, Expect::Help, "", 0, 0},
      {"--help after two archives", {"a.zip", "b.zip", "--help"}, Expect::Help, "", 0, 0},
      {"--version", {"--version"}, Expect::Version, "", 0, 0},
      {"--version before --help", {"--version", "--help"}, Expect::Version, "", 0, 0},
      {"a short option", {"-q"}, Expect::Misuse, "unknown option '-q'", 64, 64},
      {"an unknown long option", {"--verbose"}, Expect::Misuse, "unknown option '--verbose'", 64, 64},
      {"an abbreviation of --help", {"--he"}, Expect::Misuse, "unknown option '--he'", 64, 64},
      {"an argument to --help", {"--help=all"}, Expect::Misuse, "unknown option '--help=all'", 64, 64},
      {"a dash alone", {"-"}, Expect::Misuse, "unknown option '-'", 64, 64},
      {"an unknown option before --help", {"-q", "--help"}, Expect::Misuse, "unknown option '-q'", 64, 64},
      {"an option with control bytes", {"-\x1b[2J\xC3\xA9"}, Expect::Misuse,
       "unknown option '-\\x1B[2J\\xC3\\xA9'", 64, 64},
      {"--jobs without its number", {"--json", "archive.zip", "--jobs"}, Expect::Misuse,
       "--jobs needs a number from 1 to 256", 64, 64},
      {"--jobs 0", {"--json", "--jobs", "0", "archive.zip"}, Expect::Misuse, "--jobs needs a number from 1 to 256",
       64, 64},
      {"--jobs beyond 256", {"--json", "--jobs=257", "archive.zip"}, Expect::Misuse,
       "--jobs needs a number from 1 to 256", 64, 64},
      {"--jobs of a word", {"--json", "--jobs", "four", "archive.zip"}, Expect::Misuse,
       "--jobs needs a number from 1 to 256", 64, 64},
      {"--jobs and its number", {"--json", "--jobs", "3", "archive.zip"}, Expect::Json, "", 0, 0},
      {"--jobs=N", {"--json", "--jobs=1", "archive.zip"}, Expect::Json, "", 0, 0},
      {"--files-from without its file", {"--files-from"}, Expect::Misuse, "--files-from needs a FILE", 64, 64},
      {"--files-from= empty", {"--files-from=", "archive.zip"}, Expect::Misuse, "--files-from needs a FILE", 64, 64},
      {"--files-from - for the screens", {"--files-from", "-"}, Expect::Misuse,
       "--files-from - takes the names from standard input, where the screens read their keys: use it with --json "
       "or --no-pause",
       64, 64},
      {"--no-pause without an archive", {"--no-pause"}, Expect::Misuse, "--no-pause needs an ARCHIVE", 64, 64},
      {"-n and -- alone", {"-n", "--"}, Expect::Misuse, "--no-pause needs an ARCHIVE", 64, 64},
      {"-x without its pattern", {"archive.zip", "-x"}, Expect::Misuse, "-x needs a PATTERN", 64, 64},
      {"-i in a group without its pattern", {"-ni"}, Expect::Misuse, "-i needs a PATTERN", 64, 64},
      {"--include= empty", {"--include=", "archive.zip"}, Expect::Misuse, "--include needs a PATTERN", 64, 64},
      {"--exclude without its pattern", {"archive.zip", "--exclude"}, Expect::Misuse, "--exclude needs a PATTERN",
       64, 64},
      {"a group with a letter of no option", {"-nq", "archive.zip"}, Expect::Misuse, "unknown option '-nq'", 64, 64},
      {"--json and --totals", {"--json", "--totals", "archive.zip"}, Expect::Json, "", 0, 0},
      {"--json and patterns", {"--json", "-i", "*.txt", "--exclude=a*", "archive.zip"}, Expect::Json, "", 0, 0},
      {"a name longer than ArchiveName holds", {longest + "x"}, Expect::Misuse,
       "the archive name is longer than 255 bytes", 64, 64},
      {"-- alone", {"--"}, Expect::LikeTyped, "archive.zip", 0, 1},
      {"a name beginning with - after --", {"--", "-archive.zip"}, Expect::LikeTyped, "-archive.zip", 0, 1},
      {"--help after --", {"--", "--help"}, Expect::LikeTyped, "--help", 0, 1},
      {"--json and an archive", {"--json", "archive.zip"}, Expect::Json, "", 0, 0},
      {"--json after the archive", {"archive.zip", "--json"}, Expect::Json, "", 0, 0},
      {"--json and a name beginning with - after --", {"--json", "--", "-archive.zip"}, Expect::Json, "", 0, 0},
      {"--json and a missing file", {"--json", "missing.zip"}, Expect::Json, "", 3, 3},
      {"--json without an archive", {"--json"}, Expect::Misuse, "--json needs an ARCHIVE", 64, 64},
      {"--json and -- alone", {"--json", "--"}, Expect::Misuse, "--json needs an ARCHIVE", 64, 64},
      {"--help after --json", {"--json", "--help"}, Expect::Help, "", 0, 0},
      {"--walk with --json", {"--json", "--walk", "archive.zip"}, Expect::Json, "", 0, 0},
      {"--check of another value", {"--check=npm", "archive.zip"}, Expect::Misuse,
       "--check takes no value but pypi: --check=pypi", 64, 64},
      {"an argument to --walk", {"--walk=all", "archive.zip"}, Expect::Misuse, "unknown option '--walk=all'", 64, 64},
  };
  for (Program which : BothPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(which)) + ", " + c.Label);
      TempFile file(OneEntryArchive());
      for (const std::string& name : {std::string("-archive.zip"), std::string("--help"), longest}) {
        CopyAs(file, name);
      }
      // Without an operand the name is typed; with one, no key is read at the prompt.
      const bool typed = c.Arguments.empty() || c.Arguments == std::vector<std::string>{"--"};
      const std::string keys = typed ? " archive.zip\n" + KeysAfterPrompt(which) : " " + KeysAfterPrompt(which);
      const PipedResult result = RunPipedWithArguments(which, file.Directory, keys, c.Arguments);
      EXPECT_EQ(result.ExitStatus, which == Program::Velnor ? c.VelnorStatus : c.MarluneStatus);
      switch (c.What) {
        case Expect::LikeTyped:
          EXPECT_EQ(result.Output, TypedRun(which, file.Directory, c.Shown).Output);
          EXPECT_NE(result.Output.find(Trimmed(NamePrompt + c.Shown) + "\r\n"), std::string::npos);
          EXPECT_EQ(result.Errors, "");
          break;
        case Expect::NameShown:
          // The name wraps at the 80th column, on the prompt row and on the summary.
          EXPECT_NE(Unwrapped(result.Output).find(NamePrompt + c.Shown + "\r\n"), std::string::npos);
          EXPECT_NE(Unwrapped(result.Output).find("For file: " + c.Shown + "\r\n"), std::string::npos);
          EXPECT_EQ(result.Errors, "");
          break;
        case Expect::Help:
          EXPECT_EQ(result.Output.rfind(Usage(which) + "\n", 0), 0u) << result.Output;
          for (const std::string part : {"Keys at a pause", "Exit status:", "  64   the command line is wrong\n"}) {
            EXPECT_NE(result.Output.find(part), std::string::npos) << part;
          }
          EXPECT_NE(result.Output.find(std::string("yes | ") + NameOf(which) + " archive.zip"), std::string::npos);
          EXPECT_EQ(result.Output.find('\r'), std::string::npos);
          EXPECT_EQ(result.Errors, "");
          break;
        case Expect::Version:
          EXPECT_EQ(result.Output, which == Program::Velnor ? "velnor (Marlune) 1.0\n" : "marlune (Marlune) 1.0a\n");
          EXPECT_EQ(result.Errors, "");
          break;
        case Expect::Misuse:
          EXPECT_EQ(result.Output, "");
          EXPECT_EQ(result.Errors, Misuse(which, c.Shown));
          break;
        case Expect::Json: {
          // No banner, no prompt, no key read: the records alone.
          EXPECT_EQ(result.Output.rfind("{\"type\":\"archive\",\"path\":\"", 0), 0u) << result.Output;
          const std::string end = "{\"type\":\"end\",\"status\":" + std::to_string(result.ExitStatus) + ",";
          EXPECT_NE(result.Output.find("\n" + end), std::string::npos) << result.Output;
          EXPECT_EQ(result.Output.back(), '\n');
          EXPECT_EQ(result.Output.find('\r'), std::string::npos);
          EXPECT_TRUE(EveryLineParses(result.Output)) << result.Output;
          EXPECT_EQ(result.Errors, "");
          break;
        }
      }
    }
  }
}

// The options of the listing for today that only the listing viewer has, and
// those that go with --list alone. Standard input holds a name, for
// --files-from -, which --list takes because it reads no key.
TEST(CommandLine, ListingOptions) {
  struct Case {
    const char* Label;
    std::vector<std::string> Arguments;
    std::string VelnorProblem;  // empty: a listing, status 0
    std::string MarluneProblem;
  };
  const Case cases[] = {
      {"--list", {"--list", "archive.zip"}, "", "unknown option '--list'"},
      {"-l", {"-l", "archive.zip"}, "", "unknown option '-l'"},
      {"-l and -n together", {"-ln", "archive.zip"}, "", "unknown option '-ln'"},
      {"-l with its pattern attached", {"-lireadme*", "archive.zip"}, "", "unknown option '-lireadme*'"},
      {"--list and its options", {"--list", "--no-heading", "--utc", "--totals", "archive.zip"}, "",
       "unknown option '--list'"},
      {"--list and a list on standard input", {"--list", "--files-from", "-"}, "", "unknown option '--list'"},
      {"--list without an archive", {"--list"}, "--list needs an ARCHIVE", "unknown option '--list'"},
      {"--list and --json", {"--list", "--json", "archive.zip"}, "--list and --json are two outputs: name one",
       "unknown option '--list'"},
      {"--no-heading without --list", {"--no-heading", "archive.zip"}, "--no-heading goes with --list",
       "unknown option '--no-heading'"},
      {"--utc without --list", {"-n", "--utc", "archive.zip"}, "--utc goes with --list", "unknown option '--utc'"},
  };
  for (Program which : BothPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(which)) + ", " + c.Label);
      TempFile file(OneEntryArchive());
      const PipedResult result = RunPipedWithArguments(which, file.Directory, "archive.zip\n", c.Arguments);
      const std::string& problem = which == Program::Velnor ? c.VelnorProblem : c.MarluneProblem;
      if (problem.empty()) {
        EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
        EXPECT_NE(result.Output.find("readme.txt\n"), std::string::npos) << result.Output;
        EXPECT_EQ(result.Errors, "");
      } else {
        EXPECT_EQ(result.ExitStatus, 64);
        EXPECT_EQ(result.Output, "");
        EXPECT_EQ(result.Errors, Misuse(which, problem));
      }
    }
  }
}

// --help and --version whose output cannot be written: the I/O stop's report on
// standard error, the error number as exit status.
TEST(CommandLine, OutputThatCannotBeWritten) {
  for (Program which : BothPrograms) {
    for (const char* option : {"--help", "--version"}) {
      SCOPED_TRACE(std::string(NameOf(which)) + " " + option);
      FILE* pipe = popen((std::string(PathOf(which)) + " " + option + " 2>&1 >/dev/full").c_str(), "r");
      ASSERT_NE(pipe, nullptr);
      std::string errors;
      char buffer[256];
      for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) errors.append(buffer, got);
      const int status = pclose(pipe);
      EXPECT_EQ(WEXITSTATUS(status), 28);  // ENOSPC
      EXPECT_EQ(errors, std::string("Runtime error 028 at ") + (option[2] == 'h' ? "ShowHelp" : "ShowVersion") +
                            ".\n");
    }
  }
}

// What a terminal shows at one moment: rows, bright cells, cursor.
struct Screen {
  std::vector<std::string> Rows;
  std::vector<std::string> Bold;
  int CursorRow, CursorColumn;
  bool operator==(const Screen&) const = default;
};

Screen ScreenOf(const testsupport::TerminalSession& session) {
  Screen shown{Rows(session, 1, 25), {}, session.CursorRow(), session.CursorColumn()};
  for (int row = 1; row <= 25; ++row) shown.Bold.push_back(BoldText(session, row));
  return shown;
}

void PrintTo(const Screen& screen, std::ostream* out) {
  for (std::size_t row = 0; row < screen.Rows.size(); ++row) *out << "\n|" << screen.Rows[row];
  *out << "\ncursor " << screen.CursorRow << "," << screen.CursorColumn;
}

struct TerminalScreens {
  std::vector<Screen> Shown;  // at the pause after the summary (if reached), and at the end
  std::string RawOutput;
  int ExitStatus = -1;
};

// A whole run in a terminal, the name typed at the prompt or given as the
// operand: a key at the banner, then (if the name opens and the reader accepts
// it) the keys after the prompt.
TerminalScreens RunInTerminal(Program which, const std::string& directory, const std::string& name, bool named,
                              bool reachesSummary) {
  TerminalScreens result;
  TerminalRun run(which, directory, 25, named ? std::vector<std::string>{name} : std::vector<std::string>{});
  EXPECT_TRUE(run.AtBanner());
  run.Session.SendKeys(" ");
  if (!named) {
    EXPECT_TRUE(run.Session.WaitForText(" Enter the zipped file:"));
    run.Session.SendKeys(name + "\r");
  }
  if (reachesSummary) {
    EXPECT_TRUE(run.Session.WaitForText("Size of comment"));
    EXPECT_TRUE(run.Session.WaitForText(PausePrompt));
    run.Session.Settle(50);
    result.Shown.push_back(ScreenOf(run.Session));
    run.Session.SendKeys(KeysAfterPrompt(which));
  }
  result.ExitStatus = run.Session.WaitForExit();
  result.Shown.push_back(ScreenOf(run.Session));
  result.RawOutput = run.Session.RawOutput();
  return result;
}

// The archive operand in a terminal: the prompt row shows the name as typed
// text, no key is read there, and every screen that follows is the one of the
// name typed: the same rows, the same bright cells, the same cursor, the same
// bytes sent to the terminal.
TEST(CommandLine, ArchiveOperandInATerminal) {
  struct Case {
    const char* Label;
    std::string Name;
    std::string Contents;  // empty: no such file
    int VelnorStatus, MarluneStatus;
    std::string Message;
  };
  const Case cases[] = {
      {"an archive", "archive.zip", OneEntryArchive(), 0, 1, ""},
      // Long enough to wrap the prompt row, with a character above 127.
      {"a long name", std::string(60, 'w') + "-\xC3\xA9t\xC3\xA9.zip", OneEntryArchive(), 0, 1, ""},
      {"a file without an end record", "archive.zip", "no end record here", 1, 1,
       "Signature indicates there is an error."},
      {"no such file", "missing.zip", "", 3, 1, "Sorry file not found..."},
  };
  for (Program which : BothPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(which)) + ", " + c.Label);
      TempFile file(c.Contents.empty() ? OneEntryArchive() : c.Contents,
                    c.Contents.empty() ? "other.zip" : c.Name);
      const bool opens = c.Message.empty();
      const TerminalScreens typed = RunInTerminal(which, file.Directory, c.Name, false, opens);
      const TerminalScreens named = RunInTerminal(which, file.Directory, c.Name, true, opens);
      const int status = which == Program::Velnor ? c.VelnorStatus : c.MarluneStatus;
      EXPECT_EQ(typed.ExitStatus, status);
      EXPECT_EQ(named.ExitStatus, status);
      EXPECT_EQ(named.Shown, typed.Shown);
      EXPECT_EQ(named.RawOutput, typed.RawOutput);
      if (!opens) {
        // The prompt row stays on the screen under the message.
        const Screen& end = named.Shown.back();
        EXPECT_EQ(end.Rows[16], NamePrompt + c.Name);
        const int messageRow = which == Program::Velnor ? 19 : 18;
        EXPECT_EQ(end.Rows[messageRow - 1], c.Message);
      }
    }
  }
}

// The bytes of a name from the command line are shown, never obeyed: an escape
// sequence in it neither clears the screen nor moves the cursor.
TEST(CommandLine, NameBytesDoNotActOnTheTerminal) {
  const std::string name = "x\x1b[2J\x1b[1;1H\x07.zip";
  for (Program which : BothPrograms) {
    SCOPED_TRACE(NameOf(which));
    TempFile file(OneEntryArchive());
    TerminalRun run(which, file.Directory, 25, {name});
    ASSERT_TRUE(run.AtBanner());
    const std::vector<std::string> banner = Rows(run.Session, 1, 16);
    run.Session.SendKeys(" ");
    ASSERT_TRUE(run.EndsWith("Sorry file not found...", which == Program::Velnor ? 3 : 1));
    EXPECT_EQ(Rows(run.Session, 1, 16), banner);
    EXPECT_EQ(run.Session.RawOutput().find("\x1b[2J\x1b[1;1H\x07"), std::string::npos);
    const std::string prompt = run.Session.RowText(17);
    EXPECT_EQ(prompt.rfind(NamePrompt + std::string("x"), 0), 0u) << prompt;
    EXPECT_NE(prompt.find("[2J"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("[1;1H"), std::string::npos) << prompt;
  }
}

}  // namespace
}  // namespace viewertest
