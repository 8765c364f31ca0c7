// velnor --check: the findings after the closing rule, before the line that
// ends the run, piped and in a terminal; nothing else of the run changes but
// the exit status, 65 for a run that would succeed with an error finding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/viewer_run.h"
#include "tests/support/zip_fixture.h"

namespace viewertest {
namespace {

using testsupport::TempFile;

// The byte ranges expected below belong to this one file: a change to it has to be carried into
// both HostileFindings and the JSON text further down.
const std::string Hostile = std::string(EXAMPLES_DIR) + "/hostile.zip";

// The findings of examples/hostile.zip as velnor lists them.
const std::vector<std::string> HostileFindings = {
    "Check: 3 errors, 2 warnings, 0 info",
    " warning bytes-after: bytes 568-581",
    "   14 bytes follow the end-of-central-directory record and its comment, where",
    "   the archive should end.",
    " error   local-mismatch: entry 1; bytes 0-40 and 264-320",
    "   The local header of entry 1 \"classes.dex\" differs from its central header in",
    "   DOS date 2024-01-01 (22561), central 2024-05-01 (22689): a streaming reader",
    "   and a directory reader see the entry differently.",
    " error   duplicate-name: entries 1 and 5; bytes 310-320 and 535-545",
    "   Entries 1 and 5 are both written as \"classes.dex\": an extractor writes one",
    "   file, and readers keep the first, the last or both.",
    " error   unsafe-path: entry 2; bytes 367-376",
    "   The name \"../evil.sh\" has a '..' component: an extractor may write outside",
    "   its folder.",
    " warning duplicate-name-folded: entries 3 and 4; bytes 423-432 and 479-488",
    "   Entries 3 \"Readme.txt\" and 4 \"README.TXT\" are one file on Windows or macOS",
    "   (letter case, trailing dots and spaces, Unicode forms) or once the path is",
    "   tidied.",
};

// Each line is closed, the last one too, so the result can stand directly before the empty line
// that opens the ending.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The two spaces are the same keys that the terminal test below sends, one at the banner and one
// at the pause.
PipedResult Listing(const std::string& archive, bool check) {
  std::vector<std::string> arguments;
  if (check) arguments.push_back("--check");
  arguments.push_back(archive);
  return RunPipedWithArguments(Program::Velnor, ".", "  ", arguments);
}

TEST(CheckListing, FindingsStandBetweenTheClosingRuleAndTheEnd) {
  const PipedResult plain = Listing(Hostile, false);
  const PipedResult checked = Listing(Hostile, true);
  EXPECT_EQ(plain.ExitStatus, 0);
  EXPECT_EQ(checked.ExitStatus, 65);
  const std::string ending = "\r\nEnd of demo.. no errors\r\n";
  ASSERT_GE(plain.Output.size(), ending.size());
  ASSERT_EQ(plain.Output.substr(plain.Output.size() - ending.size()), ending);
  const std::string before = plain.Output.substr(0, plain.Output.size() - ending.size());
  // The run's last line says what failed it.
  EXPECT_EQ(checked.Output, before + Joined(HostileFindings) + "\r\nEnd of demo.. the checks found 3 errors\r\n");
  EXPECT_EQ(checked.Errors, "");
}

TEST(CheckListing, StatusByTheGravestFinding) {
  struct Case {
    const char* Label;
    std::string Archive;
    int Status;
    std::string FirstLine;
  };
  const std::string clean = testsupport::MemberArchive({testsupport::StoredMember("a.txt", "a")});
  // The findings come from four bytes after the end record, four bytes before the first local
  // header, and an absolute path. Of these, just the error raises the status to 65; the warning
  // and the info leave it at 0.
  const Case cases[] = {
      {"no findings", clean, 0, "Check: no findings"},
      {"a warning alone", clean + "junk", 0, "Check: 0 errors, 1 warning, 0 info"},
      {"an info alone", testsupport::MemberArchive({testsupport::StoredMember("a.txt", "a")}, "stub", true), 0,
       "Check: 0 errors, 0 warnings, 1 info"},
      {"an error", testsupport::MemberArchive({testsupport::StoredMember("/etc/x", "a")}), 65,
       "Check: 1 error, 0 warnings, 0 info"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    TempFile file(c.Archive);
    const PipedResult result = Listing(file.Path, true);
    EXPECT_EQ(result.ExitStatus, c.Status);
    // The 79 dashes of the closing rule must come directly before the summary line, which pins
    // where the findings start. The details under it are not compared.
    EXPECT_NE(result.Output.find(std::string(79, '-') + "\r\n" + c.FirstLine + "\r\n"), std::string::npos)
        << result.Output;
  }
}

TEST(CheckListing, AWalkThatFailsKeepsItsStatusAndShowsTheFindings) {
  // The end record counts one entry more than the directory holds.
  std::string archive = testsupport::MemberArchive({testsupport::StoredMember("a.txt", "a")});
  archive[archive.size() - 22 + 8] = 2;
  archive[archive.size() - 22 + 10] = 2;
  TempFile file(archive);
  const PipedResult result = Listing(file.Path, true);
  // The second call finds the 22 bytes of the end record: a block read error.
  EXPECT_EQ(result.ExitStatus, 2);
  const std::string tail = "Check: 1 error, 0 warnings, 0 info\r\n"
                           " error   count-mismatch: bytes 36-86\r\n"
                           "   The central directory's 51 bytes hold 1 central header, but the\r\n"
                           "   end-of-central-directory record counts 2: readers that go by the count and\r\n"
                           "   readers that go by the headers list other entries.\r\n"
                           "\r\nBlock read error.\r\n";
  ASSERT_GE(result.Output.size(), tail.size());
  EXPECT_EQ(result.Output.substr(result.Output.size() - tail.size()), tail);
}

// A Zip64 offset may name any byte up to the top of the 64-bit range: the
// local header's range ends there, and is written from its start onwards.
TEST(CheckListing, LocalHeaderRangesAtTheTopOfTheOffsets) {
  struct Case {
    uint64_t Offset;
    std::string Heading;
  };
  // A 30-byte header at the first offset would run past the range, so 15 bytes are listed; the
  // last offset is shown as a single byte. The first heading is wrapped because on one line it
  // would take 80 columns, one more than the closing rule.
  const Case cases[] = {
      {0xFFFFFFFFFFFFFFF0, " error   local-missing: entry 1; bytes\r\n   18446744073709551600-18446744073709551614"},
      {0xFFFFFFFFFFFFFFFF, " error   local-missing: entry 1; byte 18446744073709551615"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Offset);
    testsupport::CentralEntry entry = testsupport::NamedEntry("far.txt");
    // The saturated 32-bit offset sends a reader to the Zip64 block, which holds the offset alone
    // since no other field is saturated. DirectoryArchive writes this field as set; MemberArchive
    // would replace it for a placed member.
    entry.LocalHeaderOffset = 0xFFFFFFFF;
    entry.Extra = testsupport::ExtraBlock(0x0001, testsupport::Zip64ExtraData({c.Offset}));
    TempFile file(testsupport::DirectoryArchive({entry}));
    const PipedResult result = Listing(file.Path, true);
    EXPECT_EQ(result.ExitStatus, 65);
    EXPECT_NE(result.Output.find("\r\n" + c.Heading + "\r\n"), std::string::npos) << result.Output;
  }
}

// With --json, the findings are records between the entries and the end
// record, their sentences and ranges those of the screens.
TEST(CheckListing, JsonRecordsBetweenTheEntriesAndTheEnd) {
  const PipedResult plain = RunPipedWithArguments(Program::Velnor, ".", "", {"--json", Hostile});
  const PipedResult checked = RunPipedWithArguments(Program::Velnor, ".", "", {"--json", "--check", Hostile});
  EXPECT_EQ(plain.ExitStatus, 0);
  EXPECT_EQ(checked.ExitStatus, 65);
  EXPECT_EQ(plain.Output.find("\"type\":\"finding\""), std::string::npos);
  const std::string end = "{\"type\":\"end\",";
  const std::size_t plainEnd = plain.Output.rfind(end);
  ASSERT_NE(plainEnd, std::string::npos);
  const std::string findings =
      "{\"type\":\"finding\",\"check\":\"bytes-after\",\"severity\":\"warning\",\"entries\":[],\"ranges\":["
      "{\"start\":568,\"end\":582}],\"message\":\"14 bytes follow the end-of-central-directory record and i"
      "ts comment, where the archive should end.\"}\n"
      "{\"type\":\"finding\",\"check\":\"local-mismatch\",\"severity\":\"error\",\"entries\":[1],\"ranges\""
      ":[{\"start\":0,\"end\":41},{\"start\":264,\"end\":321}],\"message\":\"The local header of entry 1 \\\""
      "classes.dex\\\" differs from its central header in DOS date 2024-01-01 (22561), central 2024-05-01 ("
      "22689): a streaming reader and a directory reader see the entry differently.\"}\n"
      "{\"type\":\"finding\",\"check\":\"duplicate-name\",\"severity\":\"error\",\"entries\":[1,5],\"ranges"
      "\":[{\"start\":310,\"end\":321},{\"start\":535,\"end\":546}],\"message\":\"Entries 1 and 5 are both "
      "written as \\\"classes.dex\\\": an extractor writes one file, and readers keep the first, the last o"
      "r both.\"}\n"
      "{\"type\":\"finding\",\"check\":\"unsafe-path\",\"severity\":\"error\",\"entries\":[2],\"ranges\":[{"
      "\"start\":367,\"end\":377}],\"message\":\"The name \\\"../evil.sh\\\" has a '..' component: an extra"
      "ctor may write outside its folder.\"}\n"
      "{\"type\":\"finding\",\"check\":\"duplicate-name-folded\",\"severity\":\"warning\",\"entries\":[3,4]"
      ",\"ranges\":[{\"start\":423,\"end\":433},{\"start\":479,\"end\":489}],\"message\":\"Entries 3 \\\"Re"
      "adme.txt\\\" and 4 \\\"README.TXT\\\" are one file on Windows or macOS (letter case, trailing dots a"
      "nd spaces, Unicode forms) or once the path is tidied.\"}\n";
  // The end record's status is the exit status, and it counts the findings.
  EXPECT_EQ(plain.Output.substr(plainEnd),
            "{\"type\":\"end\",\"status\":0,\"outcome\":\"ok\",\"message\":\"End of demo.. no errors\"}\n");
  EXPECT_EQ(checked.Output, plain.Output.substr(0, plainEnd) + findings +
                                "{\"type\":\"end\",\"status\":65,\"outcome\":\"ok\",\"message\":\"End of demo.. the "
                                "checks found 3 errors\",\"findings\":{\"error\":3,\"warning\":2,\"info\":0}}\n");
}

TEST(CheckListing, InATerminalTheFindingsAreInTheNormalAttribute) {
  TerminalRun run(Program::Velnor, EXAMPLES_DIR, 25, {"--check", "hostile.zip"});
  ASSERT_TRUE(run.AtBanner());
  run.Session.SendKeys(" ");
  ASSERT_TRUE(run.Session.WaitForText(PausePrompt));
  run.Session.SendKeys(" ");
  ASSERT_TRUE(run.EndsWith("End of demo.. the checks found 3 errors", 65));
  // The last rows: the findings, an empty row, the message, the cursor's row.
  const int first = 24 - 1 - static_cast<int>(HostileFindings.size());
  const std::vector<std::string> rows = Rows(run.Session, first, 24);
  std::vector<std::string> expected = HostileFindings;
  expected.push_back("");
  expected.push_back("End of demo.. the checks found 3 errors");
  EXPECT_EQ(rows, expected);
  for (int row = first; row <= 24; ++row) EXPECT_EQ(BoldText(run.Session, row), "") << "row " << row;
}

}  // namespace
}  // namespace viewertest
