// --include and --exclude over every output, and --totals: the entries listed,
// under their directory indices, on velnor's --list and classic table,
// marlune's entry screens and --json; the totals of those entries; the checks
// still of the whole archive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/viewer_run.h"
#include "tests/support/zip_fixture.h"

namespace viewertest {
namespace {

using testsupport::CentralEntry;
using testsupport::DirectoryArchive;
using testsupport::TempFile;

// The names of the fixture, as stored; entry N has N x 100 bytes compressed
// to N x 10.
const std::vector<std::string> StoredNames = {"readme.txt", "docs/",    "docs/notes.txt", "src/main.c",
                                              "src/lib/util.c", "Makefile", "a[1].txt",  "caf\x82.txt"};

std::string SelectionArchive() {
  std::vector<CentralEntry> entries;
  for (std::size_t index = 0; index < StoredNames.size(); ++index) {
    CentralEntry entry = testsupport::NamedEntry(StoredNames[index]);
    entry.UncompressedSize = static_cast<uint32_t>(100 * (index + 1));
    entry.CompressedSize = static_cast<uint32_t>(10 * (index + 1));
    entries.push_back(entry);
  }
  return DirectoryArchive(entries);
}

PipedResult RunWithoutKeys(Program which, const std::string& directory, const std::vector<std::string>& arguments) {
  testsupport::PipedOptions options;
  options.Directory = directory;
  options.ClosedInput = true;
  return testsupport::RunPiped(PathOf(which), arguments, "", options);
}

// Every "key" value of output's records of that type, in order.
std::vector<std::string> JsonValues(const std::string& output, const std::string& type, const std::string& key) {
  std::vector<std::string> values;
  std::size_t line = 0;
  while (line < output.size()) {
    const std::size_t end = output.find('\n', line);
    const std::string record = output.substr(line, end - line);
    line = end == std::string::npos ? output.size() : end + 1;
    if (record.find("{\"type\":\"" + type + "\"") != 0) continue;
    const std::size_t at = record.find("\"" + key + "\":");
    if (at == std::string::npos) continue;
    const std::size_t start = at + key.size() + 3;
    const std::size_t stop = record[start] == '{' ? record.find('}', start) + 1 : record.find_first_of(",}", start);
    values.push_back(record.substr(start, stop - start));
  }
  return values;
}

// The lines of output (LF or CR LF) that contain text.
std::vector<std::string> LinesWith(const std::string& output, const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find(text) != std::string::npos) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

TEST(EntrySelection, PatternsOverEveryOutput) {
  struct Case {
    std::vector<std::string> Patterns;
    std::vector<int> Listed;  // directory indices, from 1
  };
  const Case cases[] = {
      {{}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {{"-i", "*.txt"}, {1, 3, 7, 8}},
      // * matches / too, as in unzip.
      {{"--include", "src/*"}, {4, 5}},
      {{"-i", "*.c", "-x", "src/lib/*"}, {4}},
      {{"--exclude=*/"}, {1, 3, 4, 5, 6, 7, 8}},
      {{"-i?akefile"}, {6}},
      // A bracket that stands for itself: escaped, or in a set.
      {{"-i", "a\\[1\\].txt"}, {7}},
      {{"-i", "a[[]1].txt"}, {7}},
      {{"-i", "a[1].txt"}, {}},
      // A name is matched as shown: the code page 437 byte is one character.
      {{"-i", "caf?.txt"}, {8}},
      {{"-i", "caf\xc3\xa9.*"}, {8}},
      {{"-i", "[!a-z]*"}, {6}},
      {{"-i", "*.txt", "-i", "*.c", "-x", "docs/*"}, {1, 4, 5, 7, 8}},
      // Case counts.
      {{"-i", "README.TXT"}, {}},
  };
  TempFile file(SelectionArchive());
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& pattern : c.Patterns) label += pattern + " ";
    SCOPED_TRACE(label);
    std::vector<std::string> names, indices;
    uint64_t uncompressed = 0, compressed = 0;
    for (const int index : c.Listed) {
      names.push_back(index == 8 ? "caf\xc3\xa9.txt" : StoredNames[static_cast<std::size_t>(index - 1)]);
      indices.push_back(std::to_string(index));
      uncompressed += 100u * static_cast<unsigned>(index);
      compressed += 10u * static_cast<unsigned>(index);
    }
    auto with = [&c](std::vector<std::string> options) {
      options.insert(options.end(), c.Patterns.begin(), c.Patterns.end());
      options.push_back("archive.zip");
      return options;
    };

    // --list: the whole names from column 87.
    PipedResult result = RunWithoutKeys(Program::Velnor, file.Directory, with({"-l", "--no-heading"}));
    ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
    std::vector<std::string> shown;
    for (const std::string& row : LinesWith(result.Output, "")) shown.push_back(row.substr(86));
    EXPECT_EQ(shown, names);

    // The classic table: a row per entry listed, and the totals row after
    // the closing rule.
    result = RunWithoutKeys(Program::Velnor, file.Directory, with({"-n", "--totals"}));
    ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
    EXPECT_EQ(LinesWith(result.Output, "  00000000 ").size(), names.size());
    const std::string count = std::to_string(names.size()) + (names.size() == 1 ? " entry" : " entries");
    const std::vector<std::string> totalsRows = LinesWith(result.Output, count);
    ASSERT_EQ(totalsRows.size(), 1u);
    EXPECT_NE(totalsRows[0].find(" " + std::to_string(uncompressed) + " "), std::string::npos) << totalsRows[0];

    // marlune: the screens of the entries listed, numbered as in the
    // directory, then the totals line.
    result = RunWithoutKeys(Program::Marlune, file.Directory, with({"-n", "--totals"}));
    ASSERT_EQ(result.ExitStatus, 1) << result.Errors;
    std::vector<std::string> numbers;
    for (const std::string& line : LinesWith(result.Output, "File Number: ")) {
      numbers.push_back(line.substr(line.find(": ") + 2, line.find(" of ") - line.find(": ") - 2));
    }
    EXPECT_EQ(numbers, indices);
    EXPECT_EQ(LinesWith(result.Output, " Totals: "),
              (std::vector<std::string>{" Totals: " + count + ", " + std::to_string(uncompressed) + " bytes, " +
                                        std::to_string(compressed) + " compressed, " +
                                        (names.empty() ? "0%" : "90%") + " saved"}));

    // --json: the records of the entries listed under their indices, and
    // the totals of the end record.
    result = RunWithoutKeys(Program::Velnor, file.Directory, with({"--json", "--totals"}));
    ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
    EXPECT_EQ(JsonValues(result.Output, "entry", "index"), indices);
    EXPECT_EQ(JsonValues(result.Output, "end", "totals"),
              (std::vector<std::string>{"{\"entries\":" + std::to_string(names.size()) +
                                        ",\"compressed\":" + std::to_string(compressed) +
                                        ",\"uncompressed\":" + std::to_string(uncompressed) + "}"}));
  }
}

// --json --totals: the archive record ends with the directory the walk read,
// classic or Zip64; null where the opening did not accept the end records.
// Without --totals the records are as they were.
TEST(EntrySelection, JsonDirectoryOfTheWalk) {
  TempFile classic(SelectionArchive());
  std::vector<CentralEntry> entries(3, testsupport::NamedEntry("a.txt"));
  TempFile zip64(testsupport::Zip64DirectoryArchive(entries, "prefix"));
  TempFile text("not an archive");
  PipedResult result = RunWithoutKeys(Program::Velnor, classic.Directory, {"--json", "--totals", "archive.zip"});
  EXPECT_EQ(JsonValues(result.Output, "archive", "directory"),
            (std::vector<std::string>{"{\"entries\":8,\"central_size\":445,\"central_offset\":0,\"record\":\"classic\"}"}));
  result = RunWithoutKeys(Program::Marlune, zip64.Directory, {"--json", "--totals", "archive.zip"});
  EXPECT_EQ(JsonValues(result.Output, "archive", "directory"),
            (std::vector<std::string>{"{\"entries\":3,\"central_size\":153,\"central_offset\":6,\"record\":\"zip64\"}"}));
  result = RunWithoutKeys(Program::Velnor, text.Directory, {"--json", "--totals", "archive.zip"});
  EXPECT_EQ(result.ExitStatus, 1);
  EXPECT_EQ(JsonValues(result.Output, "archive", "directory"), (std::vector<std::string>{"null"}));
  result = RunWithoutKeys(Program::Velnor, classic.Directory, {"--json", "-x", "*", "archive.zip"});
  EXPECT_EQ(result.Output.find("\"directory\""), std::string::npos);
  EXPECT_EQ(result.Output.find("\"totals\""), std::string::npos);
  EXPECT_EQ(JsonValues(result.Output, "entry", "index"), std::vector<std::string>{});
}

// The checks read the whole archive: marlune's summary reports the findings
// of entries that get no screen with those of the archive.
TEST(EntrySelection, FindingsOfEntriesNotListed) {
  const std::string hostile = std::string(EXAMPLES_DIR) + "/hostile.zip";
  const PipedResult result = RunWithoutKeys(Program::Marlune, ".", {"-n", "--check", "-x", "classes.dex", hostile});
  EXPECT_EQ(result.ExitStatus, 65);
  const std::string summary =
      " Check of the archive: 2 errors, 1 warning, 0 info\r\n"
      " warning bytes-after: bytes 568-581\r\n"
      "   14 bytes follow the end-of-central-directory record and its comment, where\r\n"
      "   the archive should end.\r\n"
      " error   local-mismatch: entry 1; bytes 0-40 and 264-320\r\n"
      "   The local header of entry 1 \"classes.dex\" differs from its central header in\r\n"
      "   DOS date 2024-01-01 (22561), central 2024-05-01 (22689): a streaming reader\r\n"
      "   and a directory reader see the entry differently.\r\n"
      " error   duplicate-name: entries 1 and 5; bytes 310-320 and 535-545\r\n"
      "   Entries 1 and 5 are both written as \"classes.dex\": an extractor writes one\r\n"
      "   file, and readers keep the first, the last or both.\r\n"
      " Findings of entries: 1 error, 1 warning, 0 info, each on its entry's screen\r\n";
  EXPECT_NE(result.Output.find(summary), std::string::npos) << result.Output;
  EXPECT_EQ(LinesWith(result.Output, "File Number: "),
            (std::vector<std::string>{"           File Number: 2 of 5", "           File Number: 3 of 5",
                                      "           File Number: 4 of 5"}));
}

// The totals on the screens of a terminal: velnor's row under the closing
// rule, in the columns of the table; marlune's line after the last screen;
// neither bright.
TEST(EntrySelection, TotalsInATerminal) {
  TempFile file(SelectionArchive());
  TerminalRun velnor(Program::Velnor, file.Directory, 25, {"-n", "--totals", "-i", "src/*", "archive.zip"});
  ASSERT_TRUE(velnor.EndsWith("End of demo.. no errors", 0));
  EXPECT_EQ(Rows(velnor.Session, 1, 7),
            (std::vector<std::string>{
                " Filename    Method      Orig. Size Comp. Size  Date     Time   CRC-32     Attr",
                "------------ ----------- ---------- ----------  -------- -----  ---------  ----",
                "src/main.c   deflated           400         40  01-01-80 00:00   00000000     w",
                "src/lib/util.deflated           500         50  01-01-80 00:00   00000000     w",
                std::string(79, '-'), "2 entries    90%                900         90", ""}));
  EXPECT_TRUE(RowIsNotBold(velnor.Session, 6));
  TerminalRun marlune(Program::Marlune, file.Directory, 25, {"-n", "--totals", "-i", "src/*", "archive.zip"});
  ASSERT_TRUE(marlune.EndsWith("No Errors", 1));
  EXPECT_EQ(Rows(marlune.Session, 21, 22),
            (std::vector<std::string>{" Totals: 2 entries, 900 bytes, 90 compressed, 90% saved", "No Errors"}));
  EXPECT_TRUE(RowIsNotBold(marlune.Session, 21));
}

}  // namespace
}  // namespace viewertest
