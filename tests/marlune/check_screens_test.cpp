// marlune --check: the archive's findings on the summary screen, an entry's
// on its own screen, in a terminal and piped; nothing else changes but the
// exit status, 65 for a run that ends with "No Errors" and an error finding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/marlune/marlune_run.h"
#include "tests/support/viewer_run.h"
#include "tests/support/zip_fixture.h"

namespace marlunetest {
namespace {

using testsupport::MemberArchive;
using testsupport::StoredMember;
using testsupport::TempFile;

// Bytes after the end record (a warning of the archive) and an absolute name
// in entry 2 (an error of that entry).
std::string TwoEntriesAndJunk() {
  return MemberArchive({StoredMember("a.txt", "alpha\n"), StoredMember("/abs", "beta\n")}) + "junk";
}

const std::vector<std::string> ArchiveFindings = {
    " Check of the archive: 0 errors, 1 warning, 0 info",
    " warning bytes-after: bytes 203-206",
    "   4 bytes follow the end-of-central-directory record and its comment, where",
    "   the archive should end.",
    " Findings of entries: 1 error, 0 warnings, 0 info, each on its entry's screen",
};
const std::vector<std::string> SecondEntryFindings = {
    " Check of this entry: 1 error, 0 warnings, 0 info",
    " error   unsafe-path: entry 2; bytes 177-180",
    "   The name \"/abs\" has an absolute path: an extractor may write outside its",
    "   folder.",
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST(CheckScreens, FindingsAreAddedWhereTheyBelongAndNothingElseChanges) {
  TempFile file(TwoEntriesAndJunk());
  const std::string keys = "    ";
  const PipedResult plain = viewertest::RunPipedWithArguments(viewertest::Program::Marlune, file.Directory, keys,
                                                              {"archive.zip"});
  const PipedResult checked = viewertest::RunPipedWithArguments(viewertest::Program::Marlune, file.Directory, keys,
                                                                {"--check", "archive.zip"});
  EXPECT_EQ(plain.ExitStatus, 1);
  EXPECT_EQ(checked.ExitStatus, 65);
  std::string expected = plain.Output;
  // After the summary's closing lines, before its pause.
  const std::string summaryEnd = "    ---------------------------------------------------\r\n\r\n";
  const std::size_t summary = expected.find(summaryEnd);
  ASSERT_NE(summary, std::string::npos);
  expected.insert(summary + summaryEnd.size(), Joined(ArchiveFindings));
  // Below each entry's closing rule.
  const std::string rule = std::string(Rule54) + "\r\n" + PausePrompt;
  const std::size_t first = expected.find(rule, expected.find("File Number: 1 of 2"));
  ASSERT_NE(first, std::string::npos);
  expected.insert(first + std::string(Rule54).size() + 2, " Check of this entry: no findings\r\n");
  const std::size_t second = expected.find(rule, expected.find("File Number: 2 of 2"));
  ASSERT_NE(second, std::string::npos);
  expected.insert(second + std::string(Rule54).size() + 2, Joined(SecondEntryFindings));
  // The last line says what the checks found, in place of "No Errors".
  const std::string success = "No Errors\r\n";
  ASSERT_EQ(expected.substr(expected.size() - success.size()), success);
  expected.replace(expected.size() - success.size(), success.size(), "The checks found 1 error\r\n");
  EXPECT_EQ(checked.Output, expected);
  EXPECT_EQ(checked.Errors, "");
}

// An entry whose findings fall past the cap of 100 per check shows how many
// of them concern it, never "no findings": 150 entries of one name give 149
// duplicate-name findings, of which the last 49 are counted, not kept.
TEST(CheckScreens, FindingsPastTheCapAreCountedOnTheirEntry) {
  std::vector<testsupport::Member> members;
  for (int k = 0; k < 150; ++k) members.push_back(StoredMember("same.txt", "x"));
  TempFile file(MemberArchive(members));
  const PipedResult checked = viewertest::RunPipedWithArguments(viewertest::Program::Marlune, file.Directory,
                                                                std::string(160, ' '), {"--check", "archive.zip"});
  EXPECT_EQ(checked.ExitStatus, 65);
  const std::string rule = std::string(Rule54) + "\r\n";
  for (const int entry : {102, 150}) {
    SCOPED_TRACE(entry);
    const std::size_t screen = checked.Output.find("File Number: " + std::to_string(entry) + " of 150");
    ASSERT_NE(screen, std::string::npos);
    const std::size_t below = checked.Output.find(rule, checked.Output.find(rule, screen) + rule.size());
    ASSERT_NE(below, std::string::npos);
    const std::string expected = Joined({" Check of this entry: 1 error, 0 warnings, 0 info",
                                         " error   duplicate-name: entry " + std::to_string(entry),
                                         "   1 more finding of this check is not listed."}) +
                                 PausePrompt;
    EXPECT_EQ(checked.Output.substr(below + rule.size(), expected.size()), expected);
  }
}

TEST(CheckScreens, InATerminal) {
  TempFile file(TwoEntriesAndJunk());
  viewertest::TerminalRun run(viewertest::Program::Marlune, file.Directory, 25, {"--check", "archive.zip"});
  ASSERT_TRUE(run.AtBanner());
  run.Session.SendKeys(" ");
  ASSERT_TRUE(run.Session.WaitForText("Findings of entries"));
  ASSERT_TRUE(run.Session.WaitForText(PausePrompt));
  // The summary's 15 rows, then the archive's findings in the normal attribute.
  std::vector<std::string> expected = ArchiveFindings;
  expected.push_back(PausePrompt);
  EXPECT_EQ(Rows(run.Session, 16, 21), expected);
  for (int row = 16; row <= 20; ++row) EXPECT_TRUE(RowIsNotBold(run.Session, row)) << row;
  EXPECT_TRUE(RowIsBold(run.Session, 21));
  run.Session.SendKeys(" ");
  ASSERT_TRUE(run.Session.WaitForText("File Number: 1 of 2"));
  ASSERT_TRUE(run.Session.WaitForText(PausePrompt));
  run.Session.SendKeys(" ");
  ASSERT_TRUE(run.Session.WaitForText("File Number: 2 of 2"));
  ASSERT_TRUE(run.Session.WaitForText("unsafe-path"));
  ASSERT_TRUE(run.Session.WaitForText(PausePrompt));
  // Below the entry's closing rule: its findings, then the pause on the last
  // row, the screen scrolled by one.
  expected = SecondEntryFindings;
  expected.push_back(PausePrompt);
  EXPECT_EQ(Rows(run.Session, 20, 24), expected);
  run.Session.SendKeys(" ");
  ASSERT_TRUE(run.EndsWith("The checks found 1 error", 65));
}

}  // namespace
}  // namespace marlunetest
