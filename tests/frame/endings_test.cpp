// The endings of a run under pressure, in a pseudo-terminal: the break typed
// ahead of a listing, during a long scan and during the checks of --check,
// the progress line of a long scan,
// every signal that ends the process, a dumb terminal, and output that cannot
// be written. Each ending also leaves the terminal's modes as they were.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/terminal_session.h"
#include "tests/support/viewer_run.h"
#include "tests/support/zip_fixture.h"

namespace viewertest {
namespace {

using testsupport::CentralEntry;
using testsupport::DirectoryArchive;
using testsupport::TempFile;
using testsupport::TerminalSession;

constexpr long long GiB = 1LL << 30;
const std::string ProgressText = "% of the file examined";
const std::string NoEndRecord = "Signature indicates there is an error.";
const std::string ResetSequence = "\x1b[0m\x1b[?25h";
// The program started where the file system cannot tell a file's holes: a
// sparse file is then scanned whole, as long as it is large.
const char* const WithoutHoles = "exec '" WITHOUT_HOLES_PATH "' \"$0\"";
const char* const CheckWithoutHoles = "exec '" WITHOUT_HOLES_PATH "' \"$0\" --check";

enum class Input {
  SmallArchive,    // one entry
  Listing300,      // 300 entries
  HugeWithoutEnd,  // 50 GiB of zeros, sparse: where its holes are not told, the scan would read it all
  LongWithoutEnd,  // 24 GiB of zeros, sparse: where its holes are not told, a scan of some seconds
  SmallWithoutEnd,  // 64 bytes of zeros: a scan too short for any progress
  // One entry, then a hole of 50 GiB before the directory and its Zip64 end
  // records, sparse: where its holes are not told, --check reads the hole
  // whole, looking for local headers that no entry covers, for seconds.
  GapBeforeDirectory
};

constexpr int64_t GapDirectoryOffset = 50 * GiB;
const std::string GapEntryName = "first.txt";

std::string ContentsOf(Input input) {
  switch (input) {
    case Input::SmallArchive: {
      CentralEntry entry;
      entry.Name = "readme.txt";
      return DirectoryArchive({entry});
    }
    case Input::Listing300: {
      std::vector<CentralEntry> entries(300);
      for (std::size_t i = 0; i < entries.size(); ++i) entries[i].Name = "file" + std::to_string(i) + ".txt";
      return DirectoryArchive(entries);
    }
    case Input::HugeWithoutEnd:
    case Input::LongWithoutEnd:
    case Input::GapBeforeDirectory:
      return "";
    case Input::SmallWithoutEnd:
      break;
  }
  return std::string(64, '\0');
}

bool IsLarge(Input input) {
  return input == Input::HugeWithoutEnd || input == Input::LongWithoutEnd || input == Input::GapBeforeDirectory;
}

// The bytes of GapBeforeDirectory that are not the hole: the entry at 0; the
// directory, the Zip64 end record, its locator and the end record at
// GapDirectoryOffset.
std::vector<std::pair<int64_t, std::string>> GapArchivePieces() {
  std::vector<testsupport::Member> members = {testsupport::StoredMember(GapEntryName, "one\n")};
  const std::string local = testsupport::LocalPart(members, 0);
  return {{0, local}, {GapDirectoryOffset, testsupport::Zip64DirectoryAt(GapDirectoryOffset, {members[0].Central})}};
}

// The input as archive.zip in a fresh directory, removed with it. The large
// ones are sparse, and made in memory where it can be: reading a hole there
// costs no page of the page cache (on a disk file system the scan would fill
// it with zeros).
struct InputFile {
  explicit InputFile(Input input) {
    if (!IsLarge(input)) {
      Small = std::make_unique<TempFile>(ContentsOf(input));
      Directory = Small->Directory;
      return;
    }
    std::string pattern = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/endings.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp " << pattern;
      return;
    }
    Directory = pattern;
    Path = Directory + "/archive.zip";
    const int descriptor = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(descriptor, 0);
    if (input == Input::GapBeforeDirectory) {
      for (const auto& [position, bytes] : GapArchivePieces()) {
        EXPECT_EQ(pwrite(descriptor, bytes.data(), bytes.size(), position), static_cast<ssize_t>(bytes.size()));
      }
    } else {
      EXPECT_EQ(ftruncate(descriptor, (input == Input::HugeWithoutEnd ? 50 : 24) * GiB), 0);
    }
    close(descriptor);
  }
  ~InputFile() {
    // With the files a piped run leaves beside the input.
    if (!Small && !Directory.empty()) std::filesystem::remove_all(Directory);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::unique_ptr<TempFile> Small;
  std::string Directory;
  std::string Path;
};

// The keys of a run up to a point, each after the text that shows the run
// is there. Where the run waits for a key, its output is let settle first;
// where it is busy (a scan that shows its progress), the keys go at once:
// output that changes faster than the quiet awaited would hold them back
// until the work is over.
struct Step {
  std::string Awaited;
  std::string Keys;
  bool Waits = true;
};

::testing::AssertionResult Walk(TerminalSession& session, const std::vector<Step>& steps, int timeoutMs = 5000) {
  for (const Step& step : steps) {
    if (!session.WaitForText(step.Awaited, timeoutMs)) {
      return ::testing::AssertionFailure() << "no \"" << step.Awaited << "\":\n" << session.ScreenText();
    }
    if (step.Waits) session.Settle(30);
    session.SendKeys(step.Keys);
  }
  return ::testing::AssertionSuccess();
}

const std::vector<Step> ToPrompt = {{PausePrompt, " "}, {" Enter the zipped file:", ""}};
const std::vector<Step> ToScan = {{PausePrompt, " "}, {" Enter the zipped file:", "archive.zip\r"}};
const std::vector<Step> ToListing = {
    {PausePrompt, " "}, {" Enter the zipped file:", "archive.zip\r"}, {"Size of comment", ""}};

struct Ending {
  std::string Label;
  Program Which;
  Input File;
  std::vector<Step> Steps;  // up to where the pressure comes
  std::string Keys;         // then these keys ...
  int Signal = 0;           // ... or this signal
  int ExitStatus;
  int WithinMs = 5000;      // the end comes this soon after
  std::function<void(TerminalSession&, const InputFile&)> Check;
  std::string TerminalType = "xterm-256color";
  // A shell command that starts the program ("$0") in other surroundings.
  const char* Shell = nullptr;
  int PauseMs = 0;  // waited after the steps, before the keys or the signal
};

std::vector<Ending> Endings() {
  std::vector<Ending> endings;
  endings.push_back(Ending{
      "a break typed ahead of a 300-entry listing", Program::Velnor, Input::Listing300, ToListing, " \x03", 0, 255,
      5000, [](TerminalSession& session, const InputFile&) {
        EXPECT_NE(session.ScreenText().find("^C"), std::string::npos) << session.ScreenText();
        EXPECT_EQ(session.RawOutput().find("End of demo"), std::string::npos);
      }});
  for (Program which : {Program::Velnor, Program::Marlune}) {
    endings.push_back(Ending{
        std::string("a break during the scan of 50 GiB without an end record, ") + NameOf(which), which,
        Input::HugeWithoutEnd, ToScan, "", 0, 255, 1000, [](TerminalSession& session, const InputFile&) {
          // The progress line was shown, and the break's mark stands where
          // it stood: it is gone.
          EXPECT_NE(session.RawOutput().find(ProgressText), std::string::npos);
          EXPECT_EQ(Rows(session, 17, 19),
                    (std::vector<std::string>{NamePrompt + std::string("archive.zip"), "^C", ""}));
        },
        "xterm-256color", WithoutHoles});
    endings.back().Steps.push_back({ProgressText, "\x03", false});
  }
  // The break reaches the checks through their watcher at their next read:
  // the run ends at once, where the rest of the hole would take seconds to
  // read. The listing of one entry is long over when it comes; the checks,
  // which show nothing until they end, are not.
  endings.push_back(Ending{
      "a break during the checks of a 50 GiB hole, velnor --check", Program::Velnor, Input::GapBeforeDirectory,
      ToListing, "\x03", 0, 255, 1000, [](TerminalSession& session, const InputFile&) {
        EXPECT_NE(session.ScreenText().find("^C"), std::string::npos) << session.ScreenText();
      },
      "xterm-256color", CheckWithoutHoles, 500});
  endings.back().Steps.push_back({"Size of comment", " "});
  endings.push_back(Ending{
      "the progress line of a long scan, gone before the outcome message", Program::Velnor, Input::LongWithoutEnd,
      ToScan, "", 0, 1, 120000, [](TerminalSession& session, const InputFile& file) {
        const std::string& raw = session.RawOutput();
        const std::size_t progress = raw.rfind(ProgressText);
        ASSERT_NE(progress, std::string::npos);
        EXPECT_LT(progress, raw.find(NoEndRecord));
        // The screen is that of a scan too short to show progress.
        InputFile quick(Input::SmallWithoutEnd);
        TerminalRun run(Program::Velnor, quick.Directory);
        ASSERT_TRUE(Walk(run.Session, ToScan));
        ASSERT_TRUE(run.EndsWith(NoEndRecord, 1));
        EXPECT_EQ(run.Session.RawOutput().find(ProgressText), std::string::npos);
        EXPECT_EQ(session.ScreenText(), run.Session.ScreenText());
        EXPECT_EQ(session.CursorRow(), run.Session.CursorRow());
        // A piped run shows no progress.
        const PipedResult piped = RunPiped(Program::Velnor, file.Directory, KeysPastSummary());
        EXPECT_EQ(piped.ExitStatus, 1);
        EXPECT_EQ(piped.Output.find(ProgressText), std::string::npos);
        EXPECT_NE(piped.Output.find(NoEndRecord), std::string::npos);
      },
      "xterm-256color", WithoutHoles});
  endings.back().Steps.push_back({ProgressText, "", false});
  for (int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
                     SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP, SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN,
                     SIGRTMIN + 1, SIGRTMAX}) {
    const char* abbreviation = sigabbrev_np(signal);
    endings.push_back(Ending{
        std::string("signal ") + (abbreviation != nullptr ? abbreviation : std::to_string(signal).c_str()) +
            " at the summary pause",
        Program::Velnor,
        Input::SmallArchive, ToListing, "", signal, 128 + signal, 5000,
        [](TerminalSession& session, const InputFile&) {
          const std::string& raw = session.RawOutput();
          ASSERT_GE(raw.size(), ResetSequence.size());
          EXPECT_EQ(raw.substr(raw.size() - ResetSequence.size()), ResetSequence);
        }});
  }
  // A dumb terminal, and one of no type (TERM empty or unset): the piped
  // output, keys read raw.
  struct Surroundings {
    const char* Label;
    const char* Type;
    const char* Shell;
  };
  for (const Surroundings& plain : {Surroundings{"TERM=dumb", "dumb", nullptr}, Surroundings{"TERM empty", "", nullptr},
                                    Surroundings{"TERM unset", "xterm-256color", "unset TERM; exec \"$0\""}}) {
    endings.push_back(Ending{
        std::string(plain.Label) + ": the piped output, keys read raw", Program::Velnor, Input::SmallArchive,
        {{PausePrompt, " "}, {"", "archive.zip\r"}, {"Size of comment", " "}}, "", 0, 0, 5000,
        [](TerminalSession& session, const InputFile& file) {
          EXPECT_EQ(session.RawOutput().find('\x1b'), std::string::npos);
          EXPECT_EQ(session.RawOutput(), RunPiped(Program::Velnor, file.Directory, KeysPastSummary()).Output);
        },
        plain.Type, plain.Shell});
  }
  endings.push_back(Ending{
      "/dev/full as output: the error at the output operation", Program::Velnor, Input::SmallArchive, {}, "", 0,
      ENOSPC, 5000, [](TerminalSession& session, const InputFile&) {
        EXPECT_EQ(session.RowText(1), "Runtime error 028 at WriteText.");
      },
      "xterm-256color", "exec \"$0\" >/dev/full"});
  endings.push_back(Ending{
      "a break with SIGINT ignored from the start: Ctrl-C read as a key", Program::Velnor, Input::SmallArchive,
      {{PausePrompt, "\x03"}}, "", 0, 255, 5000,
      [](TerminalSession& session, const InputFile&) { EXPECT_EQ(session.RowText(17), "^C"); }, "xterm-256color",
      "trap '' INT; exec \"$0\""});
  return endings;
}

TEST(Endings, UnderPressure) {
  for (const Ending& ending : Endings()) {
    SCOPED_TRACE(ending.Label);
    InputFile file(ending.File);
    std::vector<std::string> args;
    std::string program = PathOf(ending.Which);
    if (ending.Shell != nullptr) {
      args = {"-c", ending.Shell, program};
      program = "/bin/sh";
    }
    TerminalRun run(program, args, file.Directory, 25, 80, ending.TerminalType);
    TerminalSession& session = run.Session;
    if (const auto walked = Walk(session, ending.Steps); !walked) {
      ADD_FAILURE() << walked.message();
      continue;
    }
    if (ending.PauseMs > 0) usleep(static_cast<useconds_t>(ending.PauseMs) * 1000);
    session.SendKeys(ending.Keys);
    if (ending.Signal != 0) session.SendSignal(ending.Signal);
    EXPECT_EQ(session.WaitForExit(ending.WithinMs), ending.ExitStatus) << session.ScreenText();
    EXPECT_EQ(session.TerminalModes(), session.InitialModes());
    ending.Check(session, file);
  }
}

}  // namespace
}  // namespace viewertest
