// The program frame of both viewers end to end: the banners, Esc and the break
// key at each pause, the open test, the reader's outcomes and the I/O stop.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/viewer_run.h"
#include "tests/support/zip_fixture.h"

namespace viewertest {
namespace {

using testsupport::CentralEntry;
using testsupport::DirectoryArchive;
using testsupport::OneEntryArchive;
using testsupport::TempFile;

const std::string Rule63(63, '-');

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(Banner, RowByRowWithIntensities) {
  struct Case {
    Program Which;
    std::string Title;
    std::string AttributeAfterTitle;  // dim in velnor, the start-up attribute in marlune
  };
  const Case cases[] = {
      {Program::Marlune, "             MARLUNE Demo for Marlune version 1.0a", "\x1b[0m"},
      {Program::Velnor, "             Velnor Demo for Marlune version 1.0", "\x1b[22m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NameOf(c.Which));
    TempFile file(OneEntryArchive());
    TerminalRun run(c.Which, file.Directory);
    ASSERT_TRUE(run.AtBanner());
    const std::vector<std::string> expected = {
        Rule63,
        c.Title,
        "",
        " A simple demonstration for reading PKzipped files for Turbo",
        " Pascal version 5.x.  See README.TXT for details.",
        "",
        " 1:  Enter the Zipped file you wish to examine.",
        "",
        " 2:  If the file is found, a short summary of the Zip archive will",
        "     be displayed",
        "",
        " 3:  Each keystroke will show details of each file in the",
        "     archive.",
        "",
        Rule63,
        PausePrompt,
        "",
    };
    EXPECT_EQ(Rows(run.Session, 1, 17), expected);
    // The title's trailing blank is written too (bright).
    EXPECT_TRUE(run.Session.Cell(2, static_cast<int>(c.Title.size()) + 1).Bold);
    for (int row = 1; row <= 17; ++row) {
      const std::string bold = row == 2 ? c.Title : row == 16 ? std::string(PausePrompt) : std::string();
      EXPECT_EQ(BoldText(run.Session, row), bold) << "row " << row;
    }
    EXPECT_EQ(AttributeBefore(run.Session.RawOutput(), " A simple demonstration"), c.AttributeAfterTitle);
    EXPECT_EQ(run.Session.CursorRow(), 17);
    EXPECT_EQ(run.Session.CursorColumn(), 1);
    // Whatever the key, the pause ends: a cursor key as well.
    run.Session.SendKeys("\x1b[A");
    EXPECT_TRUE(run.Session.WaitForText(" Enter the zipped file:"));
  }
}

// Esc and the break key at the banner's pause and at the pause after the
// summary: velnor ends through FinishRun(4), marlune with 0 and no word more.
TEST(Pause, EscAndBreakAtEachPause) {
  struct Case {
    const char* Label;
    Program Which;
    bool AtSummary;
    const char* Key;
    int ExitStatus;
    std::vector<std::string> RowsAfterPrompt;  // rows 17 to 19
  };
  const std::string stop = "User request: program termintaion..";
  const Case cases[] = {
      {"velnor, Esc at the banner", Program::Velnor, false, "\x1b", 4, {"", stop, ""}},
      {"velnor, Esc after the summary", Program::Velnor, true, "\x1b", 4, {"", stop, ""}},
      {"marlune, Esc at the banner", Program::Marlune, false, "\x1b", 0, {"", "", ""}},
      {"marlune, Esc after the summary", Program::Marlune, true, "\x1b", 0, {"", "", ""}},
      {"velnor, break at the banner", Program::Velnor, false, "\x03", 255, {"^C", "", ""}},
      {"marlune, break after the summary", Program::Marlune, true, "\x03", 255, {"^C", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    TempFile file(OneEntryArchive());
    TerminalRun run(c.Which, file.Directory);
    if (c.AtSummary) {
      ASSERT_TRUE(run.AtSummaryPause());
    } else {
      ASSERT_TRUE(run.AtBanner());
    }
    ASSERT_EQ(run.Session.RowText(16), PausePrompt);
    const std::vector<std::string> before = Rows(run.Session, 1, 16);
    run.Session.SendKeys(c.Key);
    ASSERT_TRUE(run.EndsWith("", c.ExitStatus));
    EXPECT_EQ(Rows(run.Session, 1, 16), before);
    EXPECT_EQ(Rows(run.Session, 17, 19), c.RowsAfterPrompt);
    EXPECT_EQ(BoldText(run.Session, 18), "");  // the message in the start-up attribute
    EXPECT_EQ(run.Session.TerminalModes(), run.Session.InitialModes());
  }
}

// Every name that does not open as a regular file is status 3, and the open
// never waits: a FIFO without a writer ends the run at once. Where the file is
// there but does not open, the line after the message says why, in the
// system's words; a missing file's message says it alone.
TEST(OpenTest, NamesThatDoNotOpen) {
  struct Case {
    const char* Label;
    std::string Typed;
    std::vector<std::string> Reason;  // the row after the message, if any
  };
  const Case cases[] = {
      {"Enter alone", "", {}},
      {"a missing file", "missing.zip", {}},
      {"a directory", "folder", {"Is a directory"}},
      {"a FIFO", "pipe", {"not a regular file"}},
      {"a device", "/dev/null", {"not a regular file"}},
      {"the name with a blank after it", "archive.zip ", {}},
      {"a file in a missing folder", "missing/archive.zip", {}},
      {"a file below a file", "archive.zip/archive.zip", {"Not a directory"}},
  };
  for (Program which : BothPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(which)) + ", " + c.Label);
      TempFile file(OneEntryArchive());
      ASSERT_EQ(mkdir((file.Directory + "/folder").c_str(), 0755), 0);
      ASSERT_EQ(mkfifo((file.Directory + "/pipe").c_str(), 0644), 0);
      TerminalRun run(which, file.Directory);
      ASSERT_TRUE(run.AtPrompt());
      run.Session.SendKeys(c.Typed + "\r");
      std::vector<std::string> expected{Trimmed(NamePrompt + c.Typed)};
      if (which == Program::Velnor) expected.push_back("");
      expected.push_back("Sorry file not found...");
      expected.insert(expected.end(), c.Reason.begin(), c.Reason.end());
      expected.push_back("");
      ASSERT_TRUE(run.EndsWith("Sorry file not found...", which == Program::Velnor ? 3 : 1));
      EXPECT_EQ(Rows(run.Session, 17, 16 + static_cast<int>(expected.size())), expected);
      // In the start-up attribute, as the message is.
      EXPECT_TRUE(RowIsNotBold(run.Session, 17 + static_cast<int>(expected.size()) - 2));
      if (c.Typed.empty()) continue;

      // Named on the command line: --json gives the error number and the
      // system's words for it, velnor --list the reason on standard error.
      testsupport::PipedOptions options;
      options.Directory = file.Directory;
      options.ClosedInput = true;
      PipedResult piped = testsupport::RunPiped(PathOf(which), {"--json", "--", c.Typed}, "", options);
      EXPECT_EQ(piped.ExitStatus, 3);
      const std::string reason = c.Reason.empty() ? "No such file or directory" : c.Reason.front();
      EXPECT_NE(piped.Output.find("\"message\":\"Sorry file not found...\",\"errno\":"), std::string::npos)
          << piped.Output;
      EXPECT_NE(piped.Output.find(",\"reason\":\"" + reason + "\"}\n"), std::string::npos) << piped.Output;
      if (which == Program::Velnor) {
        piped = testsupport::RunPiped(PathOf(which), {"--list", "--", c.Typed}, "", options);
        EXPECT_EQ(piped.ExitStatus, 3);
        EXPECT_EQ(piped.Output, "");
        std::string errors = "velnor: " + c.Typed + ": Sorry file not found...\n";
        if (!c.Reason.empty()) errors += "velnor: " + c.Typed + ": " + c.Reason.front() + "\n";
        EXPECT_EQ(piped.Errors, errors);
      }
    }
  }
}

// A file the user may not read: "Permission denied" after the message, on the
// screens in a terminal and piped, on standard error with --list, and as errno
// and reason with --json. A test run as root reads every file, so the
// programs run as nobody then (setpriv, or the piped run's own switch).
TEST(OpenTest, FileWithoutReadPermission) {
  TempFile file(OneEntryArchive());
  ASSERT_EQ(chmod(file.Directory.c_str(), 0755), 0);
  ASSERT_EQ(chmod(file.Path.c_str(), 0), 0);
  const bool root = geteuid() == 0;
  if (root && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root reads every file, and setpriv is missing";
  for (Program which : BothPrograms) {
    SCOPED_TRACE(NameOf(which));
    std::string program = PathOf(which);
    std::vector<std::string> arguments{"archive.zip"};
    if (root) {
      arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", program, "archive.zip"};
      program = "/usr/bin/setpriv";
    }
    TerminalRun run(program, arguments, file.Directory);
    ASSERT_TRUE(run.AtBanner());
    run.Session.SendKeys(" ");
    ASSERT_TRUE(run.EndsWith("Permission denied", which == Program::Velnor ? 3 : 1));
    const int message = which == Program::Velnor ? 19 : 18;
    EXPECT_EQ(Rows(run.Session, message, message + 1),
              (std::vector<std::string>{"Sorry file not found...", "Permission denied"}));
    EXPECT_TRUE(RowIsNotBold(run.Session, message + 1));

    testsupport::PipedOptions options;
    options.Directory = file.Directory;
    options.As = User::WithoutWriteAccess;
    PipedResult piped = testsupport::RunPiped(PathOf(which), {"--no-pause", "archive.zip"}, "", options);
    EXPECT_EQ(piped.ExitStatus, which == Program::Velnor ? 3 : 1);
    EXPECT_NE(piped.Output.find("Sorry file not found...\r\nPermission denied\r\n"), std::string::npos) << piped.Output;
    piped = testsupport::RunPiped(PathOf(which), {"--json", "archive.zip"}, "", options);
    EXPECT_EQ(piped.ExitStatus, 3);
    EXPECT_NE(piped.Output.find("{\"type\":\"end\",\"status\":3,\"outcome\":\"not-found\",\"message\":\"Sorry file "
                                "not found...\",\"errno\":13,\"reason\":\"Permission denied\"}\n"),
              std::string::npos)
        << piped.Output;
    if (which == Program::Velnor) {
      piped = testsupport::RunPiped(PathOf(which), {"--list", "archive.zip"}, "", options);
      EXPECT_EQ(piped.ExitStatus, 3);
      EXPECT_EQ(piped.Output, "");
      EXPECT_EQ(piped.Errors,
                "velnor: archive.zip: Sorry file not found...\nvelnor: archive.zip: Permission denied\n");
    }
  }
}

// An archive the reader cannot accept: the message for its status, no summary.
TEST(OpenTest, FilesTheReaderRejects) {
  struct Case {
    const char* Label;
    std::string Bytes;
    std::string Message;
    int VelnorStatus;
  };
  const Case cases[] = {
      {"no end record", "hello, this file holds no end record at all",
       "Signature indicates there is an error.", 1},
      {"the signature in the last 4 bytes", "some bytes before it PK\x05\x06", "Block read error.", 2},
      {"an end record cut after 21 bytes", DirectoryArchive({}).substr(0, 21) + "", "Block read error.", 2},
  };
  for (Program which : BothPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(which)) + ", " + c.Label);
      TempFile file("xxxxxxxx" + c.Bytes);
      TerminalRun run(which, file.Directory);
      ASSERT_TRUE(run.AtPrompt());
      run.Session.SendKeys("archive.zip\r");
      if (which == Program::Velnor) {
        ASSERT_TRUE(run.EndsWith(c.Message, c.VelnorStatus));
        EXPECT_EQ(Rows(run.Session, 17, 20),
                  (std::vector<std::string>{NamePrompt + std::string("archive.zip"), "", c.Message, ""}));
      } else {
        ASSERT_TRUE(run.EndsWith(c.Message, 1));
        EXPECT_EQ(Rows(run.Session, 17, 19),
                  (std::vector<std::string>{NamePrompt + std::string("archive.zip"), c.Message, ""}));
      }
    }
  }
}

// A file shorter than 4 bytes holds no end record: the signature error, in a
// terminal and piped, with nothing on standard error.
TEST(OpenTest, FileShorterThanFourBytes) {
  const std::string contents[] = {"", "P", "PK\x05"};
  const std::string message = "Signature indicates there is an error.";
  for (Program which : BothPrograms) {
    for (const std::string& bytes : contents) {
      SCOPED_TRACE(std::string(NameOf(which)) + ", " + std::to_string(bytes.size()) + " bytes");
      TempFile file(bytes);
      const int status = 1;  // velnor's exit status is the status; marlune's is always 1
      {
        TerminalRun run(which, file.Directory);
        ASSERT_TRUE(run.AtPrompt());
        run.Session.SendKeys("archive.zip\r");
        ASSERT_TRUE(run.EndsWith(message, status));
        if (which == Program::Velnor) {
          EXPECT_EQ(Rows(run.Session, 17, 20),
                    (std::vector<std::string>{NamePrompt + std::string("archive.zip"), "", message, ""}));
        } else {
          EXPECT_EQ(Rows(run.Session, 17, 19),
                    (std::vector<std::string>{NamePrompt + std::string("archive.zip"), message, ""}));
        }
        EXPECT_EQ(run.Session.TerminalModes(), run.Session.InitialModes());
      }
      const PipedResult piped = RunPiped(which, file.Directory, " archive.zip\n ");
      EXPECT_EQ(piped.ExitStatus, status);
      EXPECT_EQ(piped.Errors, "");
      EXPECT_NE(piped.Output.find(message + "\r\n"), std::string::npos);
    }
  }
}

// A sysfs attribute states 4,096 bytes and holds a line: the scan searches the
// line, and finds no end record.
TEST(OpenTest, FileHoldingFewerBytesThanItsSize) {
  const std::string path = "/sys/kernel/mm/transparent_hugepage/enabled";
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << path << " on this machine";
  TempFile directory("");
  for (Program which : BothPrograms) {
    SCOPED_TRACE(NameOf(which));
    const PipedResult piped = RunPiped(which, directory.Directory, " " + path + "\n ");
    EXPECT_EQ(piped.ExitStatus, 1);
    EXPECT_EQ(piped.Errors, "");
    EXPECT_NE(piped.Output.find("Signature indicates there is an error.\r\n"), std::string::npos);
  }
}

// Sparse files of 50 GiB: a small archive at the start, then holes, lists
// whole; holes alone are no archive. The scan passes over the holes.
TEST(OpenTest, SparseFilesOf50GiB) {
  struct Case {
    const char* Label;
    std::string Contents;
    int VelnorStatus;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {"an archive, then holes", OneEntryArchive(), 0, "End of demo.. no errors"},
      {"holes alone", "", 1, "Signature indicates there is an error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    TempFile file(c.Contents);
    ASSERT_EQ(truncate(file.Path.c_str(), 50LL << 30), 0);
    for (Program which : BothPrograms) {
      SCOPED_TRACE(NameOf(which));
      const std::string keys = which == Program::Velnor ? ListingKeys() : " archive.zip\n  ";
      const PipedResult piped = RunPiped(which, file.Directory, keys);
      EXPECT_EQ(piped.ExitStatus, which == Program::Velnor ? c.VelnorStatus : 1);
      EXPECT_EQ(piped.Errors, "");
      const std::string message = which == Program::Marlune && c.VelnorStatus == 0 ? "No Errors" : c.Message;
      EXPECT_NE(piped.Output.find(message + "\r\n"), std::string::npos) << piped.Output;
    }
  }
}

// Output whose reader has gone away ends the run at once and without a word,
// as a writer killed by SIGPIPE ends (a shell sees 141), also when the failing
// write is the last one of the run: the reader of the output goes away after
// the summary, so the listing and the message that follow it meet a closed
// pipe when the run ends.
TEST(IoStop, OutputPipeClosedBeforeTheLastWrite) {
  TempFile file(OneEntryArchive());
  for (Program which : BothPrograms) {
    SCOPED_TRACE(NameOf(which));
    int keys[2], output[2], errors[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(pipe(output), 0);
    ASSERT_EQ(pipe(errors), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (chdir(file.Directory.c_str()) != 0) _exit(126);
      dup2(keys[0], 0);
      dup2(output[1], 1);
      dup2(errors[1], 2);
      for (int fd : {keys[0], keys[1], output[0], output[1], errors[0], errors[1]}) close(fd);
      setsid();
      execl(PathOf(which), PathOf(which), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(keys[0]);
    close(output[1]);
    close(errors[1]);

    // Reads the output until the count-th pause prompt has arrived.
    std::string seen;
    auto readUntilPause = [&](int count) {
      std::size_t found = 0, from = 0;
      while (found < static_cast<std::size_t>(count)) {
        pollfd poller{output[0], POLLIN, 0};
        if (poll(&poller, 1, 10000) <= 0) return false;
        char block[4096];
        const ssize_t got = read(output[0], block, sizeof block);
        if (got <= 0) return false;
        seen.append(block, static_cast<std::size_t>(got));
        std::size_t at;
        while ((at = seen.find(PausePrompt, from)) != std::string::npos) {
          ++found;
          from = at + 1;
        }
      }
      return true;
    };
    ASSERT_TRUE(readUntilPause(1));
    ASSERT_EQ(write(keys[1], " archive.zip\n", 13), 13);
    ASSERT_TRUE(readUntilPause(2));
    close(output[0]);
    // A key for each pause that may still come; the first one fails to show.
    ASSERT_EQ(write(keys[1], "   ", 3), 3);
    close(keys[1]);

    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::string message;
    char block[256];
    ssize_t got;
    while ((got = read(errors[0], block, sizeof block)) > 0) message.append(block, static_cast<std::size_t>(got));
    close(errors[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_EQ(message, "");
  }
}

struct FileState {
  std::string Bytes;
  timespec Modified{};
  mode_t Mode = 0;
};

FileState StateOf(const std::string& path) {
  FileState state;
  state.Bytes = ReadWholeFile(path);
  struct stat status {};
  if (stat(path.c_str(), &status) == 0) {
    state.Modified = status.st_mtim;
    state.Mode = status.st_mode;
  }
  return state;
}

// The open needs no write access: a file the run may only read (0444, and the
// run as nobody when the test runs as root) lists like any other, and its bytes,
// mode and modification time stay as they were.
TEST(OpenTest, ReadOnlyFileWithoutWriteAccess) {
  CentralEntry first, second;
  first.Name = "first.txt";
  second.Name = "second.txt";
  TempFile file(DirectoryArchive({first, second}));
  ASSERT_EQ(chmod(file.Directory.c_str(), 0755), 0);
  ASSERT_EQ(chmod(file.Path.c_str(), 0444), 0);
  const FileState before = StateOf(file.Path);

  const PipedResult listing = RunPiped(Program::Velnor, file.Directory, KeysPastSummary(), User::WithoutWriteAccess);
  if (listing.ExitStatus == 125) GTEST_SKIP() << "cannot run the programs as a user without write access";
  EXPECT_EQ(listing.ExitStatus, 0) << listing.Output << listing.Errors;
  EXPECT_NE(listing.Output.find("second.txt"), std::string::npos);
  EXPECT_NE(listing.Output.find("\r\n\r\nEnd of demo.. no errors\r\n"), std::string::npos);

  const PipedResult detail = RunPiped(Program::Marlune, file.Directory, " archive.zip\n   ", User::WithoutWriteAccess);
  EXPECT_EQ(detail.ExitStatus, 1) << detail.Output << detail.Errors;
  EXPECT_NE(detail.Output.find("FileName         : second.txt"), std::string::npos);
  EXPECT_NE(detail.Output.find("No Errors\r\n"), std::string::npos);
  EXPECT_EQ(detail.Errors, "");

  // Terminal runs as this test's user, too.
  for (Program which : BothPrograms) {
    TerminalRun run(which, file.Directory);
    ASSERT_TRUE(run.AtSummaryPause());
    run.Session.SendKeys("\x1b");
    EXPECT_TRUE(run.EndsWith("", which == Program::Velnor ? 4 : 0));
  }

  const FileState after = StateOf(file.Path);
  EXPECT_EQ(after.Bytes, before.Bytes);
  EXPECT_EQ(after.Modified.tv_sec, before.Modified.tv_sec);
  EXPECT_EQ(after.Modified.tv_nsec, before.Modified.tv_nsec);
  EXPECT_EQ(after.Mode, before.Mode);
}

// A name longer than 79 characters is opened whole: a file named by its first
// 79 characters, which is no archive, is not the one opened.
TEST(OpenTest, LongNameOpenedWhole) {
  const std::string name = std::string(76, 'n') + "-long-archive-name.zip";  // 98 characters
  ASSERT_EQ(name.size(), 98u);
  TempFile file(OneEntryArchive(), name);
  {
    const std::string decoy = file.Directory + "/" + name.substr(0, 79);
    FILE* out = std::fopen(decoy.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("not an archive, and no end record in it", out);
    std::fclose(out);
  }
  for (Program which : BothPrograms) {
    SCOPED_TRACE(NameOf(which));
    TerminalRun run(which, file.Directory);
    ASSERT_TRUE(run.AtSummaryPause(name));
    // "             For file: " and the 98 characters: one full row and 41 more.
    const std::string line = "             For file: " + name;
    EXPECT_EQ(run.Session.RowText(3), line.substr(0, 80));
    EXPECT_EQ(run.Session.RowText(4), line.substr(80));
    EXPECT_EQ(run.Session.RowText(5), "");
    EXPECT_EQ(run.Session.RowText(6), "      End Signature           : 06054B50");
    run.Session.SendKeys("\x1b");
    EXPECT_TRUE(run.EndsWith("", which == Program::Velnor ? 4 : 0));
  }
}

}  // namespace
}  // namespace viewertest
