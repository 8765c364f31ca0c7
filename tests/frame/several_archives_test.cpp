// Several archives in one run: on the screens each archive's run in turn
// from its prompt on, the banner once; with --json each archive's records in
// the order named, every record carrying its archive's place, whatever the
// number of threads; the names of --files-from lists; the exit status of the
// first archive that did not end with success.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/viewer_run.h"
#include "tests/support/zip_fixture.h"

namespace viewertest {
namespace {

using testsupport::DirectoryArchive;
using testsupport::NamedEntry;
using testsupport::TempFile;

// A folder of archives: archive.zip and the others written beside it.
struct Folder {
  Folder();
  void Add(const std::string& name, const std::string& bytes) const {
    std::ofstream(Base.Directory + "/" + name, std::ios::binary) << bytes;
  }
  TempFile Base;
  const std::string& Path() const { return Base.Directory; }
};

// One entry; two entries; a name that runs past the end of the file, whose
// walk is the I/O stop 100; a file without an end record.
const std::string OneEntry = DirectoryArchive({NamedEntry("one.txt")});
const std::string TwoEntries = DirectoryArchive({NamedEntry("first.txt"), NamedEntry("second.txt")});

std::string NamePastTheEnd() {
  std::string bytes = DirectoryArchive({NamedEntry("a.txt")});
  bytes[28] = static_cast<char>(0x90);  // the name length: 400 bytes, past the end
  bytes[29] = 0x01;
  return bytes;
}

// The archives the tests name: one.zip, two.zip, past.zip, and plain.txt
// without an end record.
Folder::Folder() : Base(DirectoryArchive({NamedEntry("a.txt")})) {
  Add("one.zip", OneEntry);
  Add("two.zip", TwoEntries);
  Add("past.zip", NamePastTheEnd());
  Add("plain.txt", "no end record here");
}

// The keys of one archive's run after its prompt: the summary's pause, and in
// marlune one pause per entry.
std::string KeysAfterPrompt(Program which, int entries) {
  return which == Program::Velnor ? " " : std::string(1 + static_cast<std::size_t>(entries), ' ');
}

// The output from the prompt on.
std::string FromPrompt(const std::string& output) {
  const std::size_t prompt = output.find(NamePrompt);
  return prompt == std::string::npos ? output : output.substr(prompt);
}

// The pause between two archives' runs, as plain text.
const std::string PauseLine = std::string(PausePrompt) + "\r\n";

// On the screens, the run of two archives is the run of the first, the
// ordinary pause, and then the run of the second from its prompt on: the
// banner comes once, and every byte after it is a single run's. With
// --no-pause there is no pause between them either, and no key is read.
TEST(SeveralArchives, ScreensOneAfterTheOther) {
  const Folder folder;
  for (Program which : BothPrograms) {
    SCOPED_TRACE(NameOf(which));
    const PipedResult one =
        RunPipedWithArguments(which, folder.Path(), " " + KeysAfterPrompt(which, 1), {"one.zip"});
    const PipedResult two =
        RunPipedWithArguments(which, folder.Path(), " " + KeysAfterPrompt(which, 2), {"two.zip"});
    const PipedResult both = RunPipedWithArguments(
        which, folder.Path(), " " + KeysAfterPrompt(which, 1) + " " + KeysAfterPrompt(which, 2), {"one.zip", "two.zip"});
    EXPECT_EQ(both.Output, one.Output + PauseLine + FromPrompt(two.Output));
    EXPECT_EQ(both.ExitStatus, which == Program::Velnor ? 0 : 1);
    EXPECT_EQ(both.Errors, "");
    EXPECT_EQ(one.Output.find("Press any key"), both.Output.find("Press any key"));

    testsupport::PipedOptions closedInput;
    closedInput.Directory = folder.Path();
    closedInput.ClosedInput = true;
    const PipedResult oneAlone = testsupport::RunPiped(PathOf(which), {"-n", "one.zip"}, "", closedInput);
    const PipedResult twoAlone = testsupport::RunPiped(PathOf(which), {"-n", "two.zip"}, "", closedInput);
    const PipedResult bothAlone = testsupport::RunPiped(PathOf(which), {"-n", "one.zip", "two.zip"}, "", closedInput);
    EXPECT_EQ(bothAlone.Output, oneAlone.Output + FromPrompt(twoAlone.Output));
    EXPECT_EQ(bothAlone.Output.find("Press any key"), std::string::npos);
    EXPECT_EQ(bothAlone.ExitStatus, both.ExitStatus);
  }
}

// The exit status of the first archive, in the order named, that did not end
// with success, else that of success; an I/O stop of one archive shows its
// message where the outcome's would stand, and the next archive goes on.
TEST(SeveralArchives, StatusOfTheFirstThatDidNotSucceed) {
  const Folder folder;
  struct Case {
    std::vector<std::string> Names;
    int VelnorStatus, MarluneStatus;
    std::vector<std::string> Shown;  // in this order in the output
  };
  const Case cases[] = {
      {{"one.zip", "missing.zip", "two.zip"}, 3, 1,
       {"For file: one.zip", "Sorry file not found...", "For file: two.zip"}},
      {{"plain.txt", "missing.zip"}, 1, 1,
       {"Signature indicates there is an error.", "Sorry file not found..."}},
      {{"one.zip", "past.zip", "two.zip", "plain.txt"}, 100, 100,
       {"For file: past.zip", "Runtime error 100 at ReadNextEntry.", "For file: two.zip",
        "Signature indicates there is an error."}},
      {{"two.zip", "one.zip"}, 0, 1, {"For file: two.zip", "For file: one.zip"}},
  };
  for (Program which : BothPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(NameOf(which)) + " " + c.Names[0] + " " + c.Names[1]);
      const PipedResult result = RunPipedWithArguments(which, folder.Path(), std::string(20, ' '), c.Names);
      EXPECT_EQ(result.ExitStatus, which == Program::Velnor ? c.VelnorStatus : c.MarluneStatus) << result.Errors;
      std::size_t at = 0;
      for (const std::string& text : c.Shown) {
        at = result.Output.find(text, at);
        ASSERT_NE(at, std::string::npos) << text << "\n" << result.Output;
      }
      // The stop's message is the screen's, not standard error's.
      EXPECT_EQ(result.Errors, "");
    }
  }
}

// Esc at a pause ends the whole run, as it ends the run of one archive: at
// the pause between two archives too, where the second archive's run does
// not begin, and at a pause of the second archive.
TEST(SeveralArchives, EscAtAPauseEndsTheWholeRun) {
  const Folder folder;
  for (Program which : BothPrograms) {
    SCOPED_TRACE(NameOf(which));
    const PipedResult between =
        RunPipedWithArguments(which, folder.Path(), " " + KeysAfterPrompt(which, 1) + "\x1b", {"one.zip", "two.zip"});
    EXPECT_EQ(between.ExitStatus, which == Program::Velnor ? 4 : 0);
    EXPECT_EQ(between.Output.find("For file: two.zip"), std::string::npos);
    const std::string ending = which == Program::Velnor
                                   ? "End of demo.. no errors\r\n" + PauseLine + "\r\nUser request: program termintaion..\r\n"
                                   : "No Errors\r\n" + PauseLine;
    EXPECT_EQ(between.Output.substr(between.Output.size() - std::min(ending.size(), between.Output.size())), ending);

    const PipedResult within = RunPipedWithArguments(
        which, folder.Path(), " " + KeysAfterPrompt(which, 1) + " \x1b", {"one.zip", "two.zip"});
    EXPECT_EQ(within.ExitStatus, which == Program::Velnor ? 4 : 0);
    EXPECT_NE(within.Output.find("For file: two.zip"), std::string::npos);
    EXPECT_EQ(within.Output.find("first.txt"), std::string::npos);
    if (which == Program::Velnor) {
      EXPECT_NE(within.Output.find("User request: program termintaion.."), std::string::npos);
    }
  }
}

// A terminal: the first archive's listing and the message that ends it stay in
// view at the pause between the archives, bright as every pause prompt; a key
// brings the second archive's summary, its listing, the end.
TEST(SeveralArchives, InATerminal) {
  const Folder folder;
  TerminalRun run(Program::Velnor, folder.Path(), 25, {"one.zip", "two.zip"});
  ASSERT_TRUE(run.AtBanner());
  run.Session.SendKeys(" ");
  ASSERT_TRUE(run.Session.WaitForText("For file: one.zip"));
  ASSERT_TRUE(run.Session.WaitForText(PausePrompt));
  run.Session.SendKeys(" ");
  ASSERT_TRUE(run.Session.WaitForText("End of demo.. no errors"));
  ASSERT_TRUE(run.Session.WaitForText(PausePrompt));
  EXPECT_EQ(Rows(run.Session, 1, 8),
            (std::vector<std::string>{" Filename    Method      Orig. Size Comp. Size  Date     Time   CRC-32     Attr",
                                      "------------ ----------- ---------- ----------  -------- -----  ---------  ----",
                                      "one.txt      deflated             0          0  01-01-80 00:00   00000000     w",
                                      std::string(79, '-'), "", "End of demo.. no errors", PausePrompt, ""}));
  EXPECT_TRUE(RowIsBold(run.Session, 7));
  EXPECT_TRUE(RowIsNotBold(run.Session, 6));
  run.Session.SendKeys(" ");
  ASSERT_TRUE(run.Session.WaitForText("For file: two.zip"));
  ASSERT_TRUE(run.Session.WaitForText(PausePrompt));
  EXPECT_EQ(run.Session.ScreenText().find("VELNOR"), std::string::npos);
  EXPECT_EQ(run.Session.ScreenText().find("one.txt"), std::string::npos);
  run.Session.SendKeys(" ");
  EXPECT_TRUE(run.EndsWith("End of demo.. no errors", 0));
  EXPECT_NE(run.Session.ScreenText().find("second.txt"), std::string::npos);
}

// --no-pause in a terminal: every screen in turn without a key, the last one
// in view at the end, the terminal left as it was found.
TEST(SeveralArchives, WithoutPausesInATerminal) {
  const Folder folder;
  for (Program which : BothPrograms) {
    SCOPED_TRACE(NameOf(which));
    TerminalRun run(which, folder.Path(), 25, {"--no-pause", "one.zip", "two.zip"});
    ASSERT_TRUE(run.EndsWith(which == Program::Velnor ? "End of demo.. no errors" : "No Errors",
                             which == Program::Velnor ? 0 : 1));
    EXPECT_EQ(run.Session.RawOutput().find(PausePrompt), std::string::npos);
    EXPECT_NE(run.Session.ScreenText().find("second.txt"), std::string::npos);
    EXPECT_EQ(run.Session.TerminalModes(), run.Session.InitialModes());
  }
}

// The names of a list, one a line, stand where the list stands among the
// names; an empty line names nothing.
TEST(SeveralArchives, FilesFromAList) {
  const Folder folder;
  folder.Add("list", "two.zip\n\none.zip\n");
  for (Program which : BothPrograms) {
    SCOPED_TRACE(NameOf(which));
    const std::string keys(20, ' ');
    const PipedResult named = RunPipedWithArguments(which, folder.Path(), keys, {"one.zip", "two.zip", "one.zip"});
    const PipedResult listed =
        RunPipedWithArguments(which, folder.Path(), keys, {"one.zip", "--files-from", "list"});
    EXPECT_EQ(listed.Output, named.Output);
    EXPECT_EQ(listed.ExitStatus, named.ExitStatus);

    // Without pauses no key is read, so the names can come on standard
    // input: "--files-from -".
    const PipedResult withoutPauses =
        RunPipedWithArguments(which, folder.Path(), "", {"-n", "one.zip", "two.zip", "one.zip"});
    const PipedResult fromInput =
        RunPipedWithArguments(which, folder.Path(), "two.zip\n\none.zip\n", {"-n", "one.zip", "--files-from", "-"});
    EXPECT_EQ(fromInput.Output, withoutPauses.Output);
    EXPECT_EQ(fromInput.ExitStatus, withoutPauses.ExitStatus);
    EXPECT_NE(fromInput.Output.find("For file: two.zip"), std::string::npos);
    EXPECT_EQ(fromInput.Errors, "");
  }
}

// The lists that cannot serve: their problem and status.
TEST(SeveralArchives, ListsThatCannotServe) {
  const Folder folder;
  folder.Add("empty", "\n\n");
  folder.Add("long", "one.zip\n" + std::string(256, 'n') + "\n");
  folder.Add("nul", std::string("one.zip\0two.zip\n", 16));
  struct Case {
    std::vector<std::string> Arguments;
    int Status;
    std::string Problem;
  };
  const Case cases[] = {
      {{"--files-from", "missing"}, 66, "cannot read the list 'missing': No such file or directory"},
      {{"--files-from", "."}, 66, "cannot read the list '.': Is a directory"},
      {{"--files-from", "empty"}, 64, "the lists name no archive"},
      {{"--json", "--files-from", "long"}, 64, "line 2 of 'long': the archive name is longer than 255 bytes"},
      {{"--json", "--files-from", "nul"}, 64, "line 1 of 'nul': the archive name holds a NUL byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Problem);
    const PipedResult result = RunPipedWithArguments(Program::Velnor, folder.Path(), "", c.Arguments);
    EXPECT_EQ(result.ExitStatus, c.Status);
    EXPECT_EQ(result.Output, "");
    EXPECT_EQ(result.Errors.rfind("velnor: " + c.Problem + "\n", 0), 0u) << result.Errors;
  }
}

// The lines of output, each ending in a line feed.
std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(output.substr(start, end - start));
  }
  return lines;
}

// The records of an archive run alone, with its place after each type.
std::string Numbered(const std::string& output, int archive) {
  std::string numbered;
  for (const std::string& line : Lines(output)) {
    const std::size_t type = line.find("\",") + 2;  // after {"type":"..."
    numbered += line.substr(0, type) + "\"archive\":" + std::to_string(archive) + "," + line.substr(type) + "\n";
  }
  return numbered;
}

// --json: each archive's records in the order named, each record with its
// archive's place; the same bytes on one thread or many, and by a list on
// standard input. A run of one archive, named or listed, has no place in its
// records.
TEST(SeveralArchives, JsonRecordsInTheOrderNamed) {
  const Folder folder;
  // Archives whose records are many megabytes, beyond what an archive whose
  // turn has not come may hold, between small ones.
  std::vector<testsupport::CentralEntry> entries;
  for (int k = 0; k < 20000; ++k) entries.push_back(NamedEntry("file" + std::to_string(k) + ".txt"));
  folder.Add("large.zip", DirectoryArchive(entries));
  const std::vector<std::string> names = {"large.zip", "one.zip", "missing.zip", "large.zip", "past.zip",
                                          "two.zip",   "large.zip", "plain.txt"};
  std::string expected;
  std::string errors;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const PipedResult alone = RunPipedWithArguments(Program::Velnor, folder.Path(), "", {"--json", names[k]});
    expected += Numbered(alone.Output, static_cast<int>(k + 1));
    errors += alone.Errors;
  }
  EXPECT_EQ(errors, "Runtime error 100 at ReadNextEntry.\n");
  std::string list;
  for (const std::string& name : names) list += name + "\n";
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--jobs", "1"}, {"--jobs", "3"}, {"--jobs", "8"}, {}}) {
    std::vector<std::string> arguments = {"--json"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), names.begin(), names.end());
    SCOPED_TRACE(options.empty() ? "one thread per core" : options[1] + " threads");
    const PipedResult result = RunPipedWithArguments(Program::Velnor, folder.Path(), "", arguments);
    EXPECT_EQ(result.ExitStatus, 3);
    EXPECT_TRUE(result.Output == expected) << "the records differ";
    EXPECT_EQ(result.Errors, "Runtime error 100 at ReadNextEntry.\n");
  }
  const PipedResult listed =
      RunPipedWithArguments(Program::Marlune, folder.Path(), list, {"--json", "--jobs", "4", "--files-from", "-"});
  EXPECT_TRUE(listed.Output == expected) << "the records of the list differ";
  EXPECT_EQ(listed.ExitStatus, 3);

  const PipedResult alone = RunPipedWithArguments(Program::Velnor, folder.Path(), "", {"--json", "two.zip"});
  EXPECT_EQ(alone.Output.find("\"archive\":"), std::string::npos);
  const PipedResult one =
      RunPipedWithArguments(Program::Velnor, folder.Path(), "two.zip\n", {"--json", "--files-from", "-"});
  EXPECT_EQ(one.Output, alone.Output);
}

// Many small archives on many threads, whose turns pass all the time: the
// same bytes as on one thread.
TEST(SeveralArchives, JsonOfManySmallArchivesOnManyThreads) {
  const Folder folder;
  std::vector<std::string> arguments = {"--json"};
  for (int k = 0; k < 300; ++k) {
    const std::string name = "small" + std::to_string(k) + ".zip";
    folder.Add(name, DirectoryArchive({NamedEntry("entry" + std::to_string(k)), NamedEntry("more.txt")}));
    arguments.push_back(k % 7 == 3 ? "missing.zip" : name);
  }
  std::vector<std::string> oneThread = arguments;
  oneThread.insert(oneThread.begin() + 1, {"--jobs", "1"});
  const PipedResult expected = RunPipedWithArguments(Program::Velnor, folder.Path(), "", oneThread);
  ASSERT_EQ(expected.ExitStatus, 3);
  for (int round = 0; round < 3; ++round) {
    std::vector<std::string> manyThreads = arguments;
    manyThreads.insert(manyThreads.begin() + 1, {"--jobs", "12"});
    const PipedResult result = RunPipedWithArguments(Program::Velnor, folder.Path(), "", manyThreads);
    EXPECT_EQ(result.ExitStatus, 3);
    ASSERT_TRUE(result.Output == expected.Output) << "round " << round << ": the records differ";
  }
}

// --check --json of several archives: each archive's findings before its end
// record; an error finding among them gives 65, unless an archive before it
// failed otherwise.
TEST(SeveralArchives, JsonChecksOfEachArchive) {
  const Folder folder;
  const std::string hostile = ReadWholeFile(EXAMPLES_DIR "/hostile.zip");
  ASSERT_FALSE(hostile.empty());
  folder.Add("hostile.zip", hostile);
  const std::vector<std::string> names = {"one.zip", "hostile.zip", "two.zip"};
  std::string expected;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const PipedResult alone =
        RunPipedWithArguments(Program::Velnor, folder.Path(), "", {"--json", "--check", names[k]});
    expected += Numbered(alone.Output, static_cast<int>(k + 1));
  }
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const PipedResult result = RunPipedWithArguments(
        Program::Velnor, folder.Path(), "", {"--json", "--check", "--jobs", jobs, "one.zip", "hostile.zip", "two.zip"});
    EXPECT_EQ(result.ExitStatus, 65);
    EXPECT_EQ(result.Output, expected);
    const PipedResult failedBefore = RunPipedWithArguments(Program::Velnor, folder.Path(), "",
                                                           {"--json", "--check", "--jobs", jobs, "plain.txt", "hostile.zip"});
    EXPECT_EQ(failedBefore.ExitStatus, 1);
  }
}

// Output that cannot be written ends a run of several archives at once, with
// one report, whatever the number of threads.
TEST(SeveralArchives, JsonOutputThatCannotBeWritten) {
  const Folder folder;
  std::vector<std::string> arguments = {"--json"};
  for (int k = 0; k < 50; ++k) arguments.push_back(k % 2 == 0 ? "one.zip" : "two.zip");
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    std::vector<std::string> withJobs = arguments;
    withJobs.insert(withJobs.begin() + 1, {"--jobs", jobs});
    testsupport::PipedOptions options;
    options.Directory = folder.Path();
    options.ClosedOutput = true;
    const PipedResult closed = testsupport::RunPiped(PathOf(Program::Velnor), withJobs, "", options);
    // A pipe without a reader: the end of a writer killed by SIGPIPE.
    EXPECT_EQ(closed.ExitStatus, 141);
    EXPECT_EQ(closed.Errors, "");
    options.ClosedOutput = false;
    options.OutputFile = "/dev/full";
    const PipedResult full = testsupport::RunPiped(PathOf(Program::Velnor), withJobs, "", options);
    EXPECT_EQ(full.ExitStatus, 28);
    EXPECT_EQ(full.Errors, "Runtime error 028 at WriteJson.\n");
  }
}

}  // namespace
}  // namespace viewertest
