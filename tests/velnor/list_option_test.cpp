// velnor --list: rows with the whole name last, lines ending in LF, the heading,
// rules and totals, --no-heading, --utc, the findings of --check after the
// rows, a block per archive; piped, in a pseudo-terminal, and with an output
// whose reader goes away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/viewer_run.h"
#include "tests/support/zip_fixture.h"

namespace viewertest {
namespace {

using testsupport::CentralEntry;
using testsupport::DirectoryArchive;
using testsupport::ExtraBlock;
using testsupport::Le32;
using testsupport::TempFile;

const std::string Heading =
    "              Length           Compressed Method       Date       Time  CRC-32   Attr Name\n"
    "-------------------- -------------------- ------------ ---------- ----- -------- ---- ----\n";
const std::string ClosingRule =
    "-------------------- -------------------- ------------                                -------\n";
const std::string LongName = "src/" + std::string(200, 'a') + "/Main.java";

// Entries whose rows show every column: a name longer than the classic
// table's 13 places, names of code page 437 and UTF-8, a name with an escape
// byte, every attribute letter, a size of ten digits, an extended timestamp.
std::vector<CentralEntry> ShowcaseEntries() {
  CentralEntry readme;
  readme.Name = "readme.txt";
  readme.UncompressedSize = 12345;
  readme.CompressedSize = 6789;
  readme.Date = ((1990 - 1980) << 9) | (3 << 5) | 7;
  readme.Time = (14 << 11) | (5 << 5) | 4;
  readme.Crc32 = 0x1234ABCD;
  // Modified 2023-11-14 22:13:20 UTC by its extended timestamp.
  readme.Extra = ExtraBlock(0x5455, std::string("\x01", 1) + Le32(1700000000));
  CentralEntry longName;
  longName.Name = LongName;
  longName.Method = 0;
  longName.ExternalAttr = 0x27;
  longName.UncompressedSize = 4000000000u;
  longName.CompressedSize = 4000000000u;
  CentralEntry cp437;
  cp437.Name = "caf\x82.txt";
  cp437.Method = 14;
  CentralEntry utf8;
  utf8.Name = "\xc3\xbcn\xc3\xaf" "code.txt";
  utf8.Flags = 0x0800;
  utf8.ExternalAttr = 0;
  CentralEntry escape;
  escape.Name = "esc\x1b[31mred.txt";
  return {readme, longName, cp437, utf8, escape};
}

const std::vector<std::string> ShowcaseRows = {
    "               12345                 6789 deflated     1990-03-07 14:05 1234abcd w--- readme.txt",
    "          4000000000           4000000000 stored       1980-01-01 00:00 00000000 whrs " + LongName,
    "                   0                    0 lzma         1980-01-01 00:00 00000000 w--- caf\xc3\xa9.txt",
    "                   0                    0 deflated     1980-01-01 00:00 00000000 ---- \xc3\xbcn\xc3\xaf" "code.txt",
    "                   0                    0 deflated     1980-01-01 00:00 00000000 w--- esc\xe2\x86\x90[31mred.txt",
};

// The totals row: the sums under the sizes, the share saved under the method,
// the count where the names begin (column 87).
std::string TotalsRow(const std::string& uncompressed, const std::string& compressed, const std::string& saved,
                      const std::string& count) {
  std::string row = std::string(20 - uncompressed.size(), ' ') + uncompressed + " " +
                    std::string(20 - compressed.size(), ' ') + compressed + " " + saved;
  row.resize(86, ' ');
  return row + count + "\n";
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

PipedResult ListRun(const std::string& directory, const std::vector<std::string>& arguments,
                    const std::string& input = "") {
  testsupport::PipedOptions options;
  options.Directory = directory;
  options.ClosedInput = input.empty();
  return testsupport::RunPiped(PathOf(Program::Velnor), arguments, input, options);
}

TEST(ListOption, WholeRowsPiped) {
  TempFile file(DirectoryArchive(ShowcaseEntries()));
  const std::string totals =
      TotalsRow("4000012345", "4000006789", "0%", "5 entries");
  struct Case {
    const char* Label;
    std::vector<std::string> Arguments;
    std::string Output;
  };
  const std::vector<std::string> utcRows = {
      ShowcaseRows[0].substr(0, 55) + "2023-11-14 22:13" + ShowcaseRows[0].substr(71),
      ShowcaseRows[1].substr(0, 55) + "---------- -----" + ShowcaseRows[1].substr(71),
  };
  const Case cases[] = {
      {"--list", {"--list", "archive.zip"}, Heading + Joined(ShowcaseRows) + ClosingRule + totals},
      {"-l without heading", {"-l", "--no-heading", "archive.zip"}, Joined(ShowcaseRows)},
      {"-l with totals without heading", {"-l", "--no-heading", "--totals", "archive.zip"},
       Joined(ShowcaseRows) + totals},
      {"--utc", {"--list", "--utc", "--no-heading", "-i", "[rs]*", "archive.zip"}, Joined(utcRows)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    const PipedResult result = ListRun(file.Directory, c.Arguments);
    EXPECT_EQ(result.ExitStatus, 0) << result.Errors;
    EXPECT_EQ(result.Errors, "");
    EXPECT_EQ(result.Output, c.Output);
  }
}

// In a terminal: the same bytes, no escape sequence, no attribute, the
// terminal's modes untouched, and nothing read from standard input.
TEST(ListOption, InATerminal) {
  TempFile file(DirectoryArchive(ShowcaseEntries()));
  TerminalRun run(PathOf(Program::Velnor), {"--list", "archive.zip"}, file.Directory, 25, 300);
  ASSERT_TRUE(run.EndsWith("5 entries", 0));
  EXPECT_EQ(run.Session.RawOutput().find('\x1b'), std::string::npos);
  EXPECT_EQ(run.Session.TerminalModes(), run.Session.InitialModes());
  EXPECT_EQ(Rows(run.Session, 1, 2), (std::vector<std::string>{Heading.substr(0, 90), Heading.substr(91, 90)}));
  EXPECT_EQ(Rows(run.Session, 3, 3)[0], ShowcaseRows[0]);
  EXPECT_EQ(Rows(run.Session, 7, 7)[0], "                   0                    0 deflated     1980-01-01 00:00 00000000 w--- "
                                        "esc\xe2\x86\x90[31mred.txt");
  for (int row = 1; row <= 9; ++row) EXPECT_TRUE(RowIsNotBold(run.Session, row)) << row;
}

// Several archives: a block each, headed by the name, a blank line between
// them; an archive that fails has its messages on standard error, the next
// goes on, and the status is the first failure's.
TEST(ListOption, BlockPerArchive) {
  TempFile file(DirectoryArchive(ShowcaseEntries()));
  const std::string block = Heading + Joined(ShowcaseRows) + ClosingRule +
                            TotalsRow("4000012345", "4000006789", "0%", "5 entries");
  const PipedResult result = ListRun(file.Directory, {"-l", "archive.zip", "missing.zip", ".", "archive.zip"});
  EXPECT_EQ(result.ExitStatus, 3);
  EXPECT_EQ(result.Output, "Archive: archive.zip\n" + block + "\nArchive: missing.zip\n\nArchive: .\n\nArchive: archive.zip\n" +
                               block);
  EXPECT_EQ(result.Errors,
            "velnor: missing.zip: Sorry file not found...\nvelnor: .: Sorry file not found...\nvelnor: .: Is a "
            "directory\n");
  // Without the heading the blocks are rows alone, for cut and awk.
  const PipedResult bare = ListRun(file.Directory, {"-l", "--no-heading", "archive.zip", "archive.zip"});
  EXPECT_EQ(bare.Output, Joined(ShowcaseRows) + Joined(ShowcaseRows));
  // The names on standard input: --list reads no key.
  const PipedResult listed = ListRun(file.Directory, {"-l", "--no-heading", "--files-from", "-"}, "archive.zip\narchive.zip\n");
  EXPECT_EQ(listed.Output, bare.Output);
  EXPECT_EQ(listed.ExitStatus, 0);
}

// An archive that is not one, or is damaged: the rows read so far, no closing
// rule, the message on standard error, the screens' status.
TEST(ListOption, DamagedArchives) {
  std::vector<CentralEntry> entries = ShowcaseEntries();
  entries[2].Signature = 0x02014B51;
  TempFile damaged(DirectoryArchive(entries));
  PipedResult result = ListRun(damaged.Directory, {"-l", "archive.zip"});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Output, Heading + ShowcaseRows[0] + "\n" + ShowcaseRows[1] + "\n");
  EXPECT_EQ(result.Errors, "velnor: archive.zip: Signature indicates there is an error.\n");
  TempFile text("not an archive at all");
  result = ListRun(text.Directory, {"-l", "archive.zip"});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(result.Output, "");
  EXPECT_EQ(result.Errors, "velnor: archive.zip: Signature indicates there is an error.\n");
}

// --check: the findings after the rows and the totals, in the screens' words;
// those about entries that --exclude leaves out are still there.
TEST(ListOption, FindingsAfterTheRows) {
  const std::string hostile = std::string(EXAMPLES_DIR) + "/hostile.zip";
  const PipedResult result = ListRun(".", {"-l", "--check", "-x", "classes.dex", hostile});
  EXPECT_EQ(result.ExitStatus, 65);
  EXPECT_EQ(result.Errors, "");
  const std::string rows =
      "                  11                   11 stored       2024-05-01 09:30 97e8d3c4 ---- ../evil.sh\n"
      "                   8                    8 stored       2024-05-01 09:30 e5a1a605 ---- Readme.txt\n"
      "                   8                    8 stored       2024-05-01 09:30 b8ceb5bf ---- README.TXT\n";
  const std::string totals = TotalsRow("27", "27", "0%", "3 entries");
  const std::string findings = "Check: 3 errors, 2 warnings, 0 info\n";
  ASSERT_EQ(result.Output.substr(0, Heading.size() + rows.size()), Heading + rows);
  const std::string after = result.Output.substr(Heading.size() + rows.size());
  EXPECT_EQ(after.substr(0, ClosingRule.size() + totals.size() + findings.size()), ClosingRule + totals + findings);
  EXPECT_NE(after.find(" error   duplicate-name: entries 1 and 5; bytes 310-320 and 535-545\n"), std::string::npos);
  EXPECT_EQ(after.back(), '\n');
  EXPECT_EQ(after.find('\r'), std::string::npos);
}

// A listing larger than a pipe holds, to a reader that goes away after its
// first bytes: the run ends at once and without a word, as a writer killed by
// SIGPIPE; to a full device it reports the failed write. So do --json and the
// screens without pauses.
TEST(ListOption, OutputThatCannotBeWritten) {
  std::vector<CentralEntry> entries(20000, testsupport::NamedEntry("folder/a-name-of-some-length.txt"));
  TempFile file(DirectoryArchive(entries));
  struct Case {
    std::vector<std::string> Arguments;
    const char* FullDeviceError;
  };
  const Case cases[] = {
      {{"--list", "archive.zip"}, "Runtime error 028 at WriteList.\n"},
      {{"--json", "archive.zip"}, "Runtime error 028 at WriteJson.\n"},
      {{"--no-pause", "archive.zip"}, "Runtime error 028 at WriteText.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Arguments.front());
    testsupport::PipedOptions options;
    options.Directory = file.Directory;
    options.ClosedInput = true;
    options.OutputReadLimit = 4096;
    PipedResult result = testsupport::RunPiped(PathOf(Program::Velnor), c.Arguments, "", options);
    EXPECT_EQ(result.ExitStatus, 128 + SIGPIPE);
    EXPECT_EQ(result.Errors, "");
    options.OutputReadLimit = static_cast<std::size_t>(-1);
    options.OutputFile = "/dev/full";
    result = testsupport::RunPiped(PathOf(Program::Velnor), c.Arguments, "", options);
    EXPECT_EQ(result.ExitStatus, 28);
    EXPECT_EQ(result.Errors, c.FullDeviceError);
  }
}

}  // namespace
}  // namespace viewertest
