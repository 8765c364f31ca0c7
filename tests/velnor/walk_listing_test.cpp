// --walk on the screens of both programs: the table (velnor) and the entry
// screens (marlune) from the local headers, the line that says where the walk
// ended, the exit status; piped and in a terminal. And the hint of a --json
// run on a file that begins with a local header but has no end record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/viewer_run.h"
#include "tests/support/zip_fixture.h"

namespace viewertest {
namespace {

using testsupport::Member;
using testsupport::MemberArchive;
using testsupport::StoredMember;
using testsupport::TempFile;

// Two stored files, the second of 500 bytes; a.txt's local header at 0, b.txt's at 41.
std::string TwoFiles() {
  Member a = StoredMember("a.txt", "alpha\n");
  Member b = StoredMember("b.txt", std::string(500, 'b'));
  a.Central.Date = a.Local.Date = 0x5821;  // 01-01-24
  b.Central.Date = b.Local.Date = 0x5821;
  return MemberArchive({a, b});
}

std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = output.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(output.substr(at, end - at));
  }
  return lines;
}

std::vector<std::string> LastLines(const std::string& output, std::size_t count) {
  const std::vector<std::string> lines = Lines(output);
  return std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(std::min(count, lines.size())),
                                  lines.end());
}

const std::string Header = " Filename    Method      Orig. Size Comp. Size  Date     Time   CRC-32     Attr";
const std::string Rule = std::string(79, '-');

TEST(WalkListing, ACutArchiveListsWhatItHolds) {
  const TempFile cut(TwoFiles().substr(0, 100));
  const PipedResult walked = RunPipedWithArguments(Program::Velnor, cut.Directory, " ", {"--walk", cut.Path});
  EXPECT_EQ(walked.ExitStatus, 1);
  EXPECT_EQ(LastLines(walked.Output, 7),
            (std::vector<std::string>{
                Header,
                "------------ ----------- ---------- ----------  -------- -----  ---------  ----",
                "a.txt        stored               6          6  01-01-24 00:00   9F606EEC",
                Rule,
                "",
                "Walk ended at byte 41: the file ends inside the data of entry 2 (500 bytes",
                "stated).",
            }));
  // Without --walk the file holds no end record: today's message alone.
  const PipedResult plain = RunPipedWithArguments(Program::Velnor, cut.Directory, " ", {cut.Path});
  EXPECT_EQ(plain.ExitStatus, 1);
  EXPECT_EQ(LastLines(plain.Output, 1), std::vector<std::string>{"Signature indicates there is an error."});
}

TEST(WalkListing, AWholeArchiveIsWalkedToItsDirectory) {
  const TempFile whole(TwoFiles());
  const PipedResult walked = RunPipedWithArguments(Program::Velnor, whole.Directory, " ", {"--walk", whole.Path});
  EXPECT_EQ(walked.ExitStatus, 0);
  const std::vector<std::string> tail = LastLines(walked.Output, 4);
  EXPECT_EQ(tail[0].substr(0, 13), "b.txt        ");
  EXPECT_EQ(tail[1], Rule);
  EXPECT_EQ(tail[3], "Walk ended at byte 576: at the central directory.");
  // The attributes are the central header's: blank.
  EXPECT_EQ(tail[0], "b.txt        stored             500        500  01-01-24 00:00   131CFDC8");
  // With --check the findings stand before that line.
  const PipedResult checked =
      RunPipedWithArguments(Program::Velnor, whole.Directory, " ", {"--walk", "--check", whole.Path});
  EXPECT_EQ(checked.ExitStatus, 0);
  EXPECT_EQ(LastLines(checked.Output, 3),
            (std::vector<std::string>{"Check: no findings", "", "Walk ended at byte 576: at the central directory."}));
}

TEST(WalkListing, CheckOfACutArchive) {
  const TempFile cut(TwoFiles().substr(0, 100));
  const PipedResult checked =
      RunPipedWithArguments(Program::Velnor, cut.Directory, " ", {"--walk", "--check", cut.Path});
  EXPECT_EQ(checked.ExitStatus, 65);
  EXPECT_NE(checked.Output.find(" error   end-record-missing: bytes 41-99\r\n"), std::string::npos) << checked.Output;
  // Without --walk too: the checks walk the file that has no end record.
  const PipedResult plain = RunPipedWithArguments(Program::Velnor, cut.Directory, " ", {"--check", cut.Path});
  EXPECT_EQ(plain.ExitStatus, 1);
}

TEST(WalkListing, MarluneShowsAnEntryScreenPerWalkedEntry) {
  const TempFile cut(TwoFiles().substr(0, 100));
  const PipedResult walked = RunPipedWithArguments(Program::Marlune, cut.Directory, "  ", {"--walk", cut.Path});
  EXPECT_EQ(walked.ExitStatus, 1);
  const std::vector<std::string> lines = Lines(walked.Output);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "           File Number: 1"), lines.end()) << walked.Output;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "           FileName         : a.txt"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "           Signature        : 04034B50"), lines.end());
  EXPECT_EQ(LastLines(walked.Output, 2),
            (std::vector<std::string>{"Walk ended at byte 41: the file ends inside the data of entry 2 (500 bytes",
                                      "stated)."}));
}

TEST(WalkListing, InATerminal) {
  const TempFile whole(TwoFiles());
  TerminalRun run(Program::Velnor, whole.Directory, 25, {"--walk", whole.Path});
  ASSERT_TRUE(run.AtBanner());
  run.Session.SendKeys(" ");
  ASSERT_TRUE(run.EndsWith("Walk ended at byte 576: at the central directory.", 0));
  const std::vector<std::string> rows = Rows(run.Session, 1, 24);
  const auto header = std::find(rows.begin(), rows.end(), Header);
  ASSERT_NE(header, rows.end());
  const int headerRow = static_cast<int>(header - rows.begin()) + 1;
  // The header bright, the rows and the last line in the start-up attribute.
  EXPECT_EQ(BoldText(run.Session, headerRow), Header);
  EXPECT_EQ(rows[headerRow + 1].substr(0, 13), "a.txt        ");
  EXPECT_EQ(rows[headerRow + 2].substr(0, 13), "b.txt        ");
  for (int row = headerRow + 2; row <= headerRow + 6; ++row) EXPECT_EQ(BoldText(run.Session, row), "") << row;
}

// marlune's entry screens in a terminal: the number without a count, a pause
// per entry, the walk's line after the last, status 1 as after every message.
TEST(WalkListing, MarluneInATerminal) {
  const TempFile whole(TwoFiles());
  TerminalRun run(Program::Marlune, whole.Directory, 25, {"--walk", whole.Path});
  ASSERT_TRUE(run.AtBanner());
  for (const char* number : {"1", "2"}) {
    run.Session.SendKeys(" ");
    const std::string line = std::string("           File Number: ") + number;
    ASSERT_TRUE(run.Session.WaitForText(line + "\n")) << run.Session.ScreenText();
    ASSERT_TRUE(run.Session.WaitForText(PausePrompt)) << run.Session.ScreenText();
    const std::vector<std::string> rows = Rows(run.Session, 1, 24);
    EXPECT_NE(std::find(rows.begin(), rows.end(), line), rows.end()) << run.Session.ScreenText();
  }
  run.Session.SendKeys(" ");
  ASSERT_TRUE(run.EndsWith("Walk ended at byte 576: at the central directory.", 1));
}

TEST(WalkListing, JsonHintsAtTheWalk) {
  const TempFile cut(TwoFiles().substr(0, 100));
  const PipedResult hinted = RunPipedWithArguments(Program::Velnor, cut.Directory, "", {"--json", cut.Path});
  EXPECT_EQ(hinted.ExitStatus, 1);
  EXPECT_NE(hinted.Output.find("\"outcome\":\"signature\",\"message\":\"Signature indicates there is an error.\","
                               "\"hint\":\"--walk\"}\n"),
            std::string::npos)
      << hinted.Output;
  const TempFile text(std::string(100, 'x'));
  const PipedResult plain = RunPipedWithArguments(Program::Velnor, text.Directory, "", {"--json", text.Path});
  EXPECT_EQ(plain.Output.find("hint"), std::string::npos);
}

}  // namespace
}  // namespace viewertest
