// Piped runs of the listing viewer: keys on standard input, the screen as plain
// text in a file. The whole output of a run, walks of every 16-bit count, and
// the archives of real ZIP writers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/viewer_run.h"
#include "tests/support/zip_fixture.h"

namespace viewertest {
namespace {

using testsupport::CentralEntry;
using testsupport::DirectoryArchive;
using testsupport::TempFile;

// These two lines fix the columns the tests index: method from 13, original size from 25, date
// from 48, CRC-32 digits from 65, attributes from 75. ClosingRule has the same 79 columns.
const std::string Header1 = " Filename    Method      Orig. Size Comp. Size  Date     Time   CRC-32     Attr";
const std::string Header2 = "------------ ----------- ---------- ----------  -------- -----  ---------  ----";
const std::string ClosingRule(79, '-');

// A line ends at CR LF, so a lone LF stays inside it. Output ending in CR LF yields no empty last
// item; text after the last CR LF is kept as a line.
std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = output.find("\r\n"); end != std::string::npos; end = output.find("\r\n", start)) {
    lines.push_back(output.substr(start, end - start));
    start = end + 2;
  }
  if (start < output.size()) lines.push_back(output.substr(start));
  return lines;
}

// The lines between the table's header and its closing rule.
std::vector<std::string> TableRows(const std::string& output) {
  // Gives no rows when the table's header is missing. An empty line ends the table as the rule
  // does, so a message after a walk that broke off is not taken for a row.
  const std::vector<std::string> lines = Lines(output);
  std::vector<std::string> rows;
  bool inTable = false;
  for (const std::string& line : lines) {
    if (line == Header2) {
      inTable = true;
    } else if (inTable && (line == ClosingRule || line.empty())) {
      break;
    } else if (inTable) {
      rows.push_back(line);
    }
  }
  return rows;
}

TEST(PipedListing, WholeOutputIsPlainText) {
  CentralEntry entry;
  entry.Name = "readme.txt";
  entry.Method = 8;
  entry.UncompressedSize = 12345;
  entry.CompressedSize = 6789;
  // Years count from 1980 in the upper 7 bits, then come 4 bits of month and 5 of day: 10, 3 and 7
  // give 0x1467, shown as 03-07-90.
  entry.Date = ((1990 - 1980) << 9) | (3 << 5) | 7;
  entry.Time = (14 << 11) | (5 << 5) | 4;
  entry.Crc32 = 0x1234ABCD;
  CentralEntry odd;
  // The name has 16 characters, but the method column starts at 13, so in the row lzma takes the
  // place of the final txt.
  odd.Name = "esc\x1b[31mred\x07.txt";
  odd.Method = 14;
  // Bits 0x20, 2, 1 and 4 give the letters w, h, r and s, in that order.
  odd.ExternalAttr = 0x27;
  TempFile file(DirectoryArchive({entry, odd}));
  const PipedResult result = RunPiped(Program::Velnor, file.Directory, KeysPastSummary());
  ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
  EXPECT_EQ(result.Errors, "");
  const std::string rule63(63, '-');
  // The 118 bytes of central directory below are 46 + 10 for the first entry and 46 + 16 for the
  // second.
  const std::vector<std::string> expected = {
      rule63,
      "             Velnor Demo for Marlune version 1.0",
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
      rule63,
      "Press any key to continue Esc to stop.",
      " Enter the zipped file: archive.zip",
      "",
      "    ---- Zip Stat`s before reading central directory ---",
      "             For file: archive.zip",
      "",
      "      End Signature           : 06054B50",
      "      Disk Number             : 0",
      "      Disk num. with start    : 0",
      "      Number of entries       : 2",
      "      Total number of entries : 2",
      "      Size of central dir.    : 118",
      "      Offset of central       : 0",
      "      Size of comment         : 0",
      "",
      "    ---------------------------------------------------",
      "",
      "Press any key to continue Esc to stop.",
      Header1,
      Header2,
      "readme.txt   deflated         12345       6789  03-07-90 14:05   1234ABCD     w",
      // ESC and the bell show as their glyphs: no byte of a name acts.
      "esc\u2190[31mred\u2022.lzma                 0          0  01-01-80 00:00   00000000  whrs",
      ClosingRule,
      "",
      "End of demo.. no errors",
  };
  EXPECT_EQ(Lines(result.Output), expected);
  // Every line ends in CR LF, and no escape sequence is written.
  EXPECT_EQ(result.Output.substr(result.Output.size() - 2), "\r\n");
  EXPECT_EQ(result.Output.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.Output.find('\x07'), std::string::npos);
  // Catches a bare LF, which Lines would leave inside a line. The position must be above 0 before
  // the byte ahead of it is read.
  for (std::size_t at = result.Output.find('\n'); at != std::string::npos; at = result.Output.find('\n', at + 1)) {
    ASSERT_GT(at, 0u);
    ASSERT_EQ(result.Output[at - 1], '\r') << "at byte " << at;
  }
}

// Name and size both carry the entry's number, counted from 1, so a skipped, repeated or swapped
// row shows up in the test.
std::vector<CentralEntry> NumberedEntries(int count) {
  std::vector<CentralEntry> entries(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    entries[static_cast<std::size_t>(i)].Name = "f" + std::to_string(i + 1);
    entries[static_cast<std::size_t>(i)].UncompressedSize = static_cast<uint32_t>(i + 1);
  }
  return entries;
}

// Every entry is listed, whatever the 16-bit count: an 8-bit count would list
// none of 256 and 44 of 300, then report success.
TEST(PipedListing, EveryEntryOfEveryCount) {
  // 255 and 256 stand on either side of the 8-bit limit; 65535 is the largest count the 16-bit
  // fields hold.
  for (int count : {255, 256, 300, 65535}) {
    SCOPED_TRACE(count);
    TempFile file(DirectoryArchive(NumberedEntries(count)));
    const PipedResult result = RunPiped(Program::Velnor, file.Directory, KeysPastSummary());
    ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
    const std::vector<std::string> rows = TableRows(result.Output);
    // Has to stop the test on a mismatch, since the loop below indexes rows up to count.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
      const std::string& row = rows[static_cast<std::size_t>(i - 1)];
      const std::string name = "f" + std::to_string(i);
      ASSERT_EQ(row.substr(0, 13), name + std::string(13 - name.size(), ' ')) << "row " << i;
      ASSERT_EQ(std::stoul(row.substr(25, 10)), static_cast<unsigned long>(i)) << "row " << i;
    }
    const std::string tail = ClosingRule + "\r\n\r\nEnd of demo.. no errors\r\n";
    EXPECT_EQ(result.Output.substr(result.Output.size() - tail.size()), tail);
  }
}

// The sample archives of the repository, made by Info-ZIP zip and Python's
// zipfile, as a user sees them listed.
TEST(PipedListing, SampleArchives) {
  // A name is cut where the method column starts: docs/notes.txt has 14 characters and loses its
  // last one to deflated.
  const struct {
    const char* Name;
    std::vector<std::string> Rows;
  } cases[] = {
      {"infozip.zip",
       {"readme.txt   stored              22         22  03-07-90 14:05   8C437463",
        "docs/        stored               0          0  12-24-05 21:30   00000000",
        "docs/notes.txdeflated          7892        516  12-24-05 21:30   7F090013"}},
      {"python.zip",
       {"stored.txt   stored              23         23  03-14-93 17:45   3EFE7299",
        "deflated/datadeflated          4096        309  01-02-24 03:04   A2912082"}},
      {"empty.zip", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The sample is copied under its own name, so the run works in a temporary directory. An
    // unreadable sample comes back empty, hence the assertion.
    const std::string bytes = ReadWholeFile(std::string(EXAMPLES_DIR) + "/" + c.Name);
    ASSERT_FALSE(bytes.empty());
    TempFile file(bytes, c.Name);
    const PipedResult result = RunPiped(Program::Velnor, file.Directory, KeysPastSummary(c.Name));
    ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
    EXPECT_EQ(TableRows(result.Output), c.Rows);
    // empty.zip expects no rows, which a run without a table would satisfy too; the rule and the
    // message show that the listing reached its end.
    EXPECT_NE(result.Output.find(ClosingRule + "\r\n\r\nEnd of demo.. no errors\r\n"), std::string::npos);
  }
}

// Archives written at test time by Info-ZIP zip and by Python's zipfile (with
// bzip2 and lzma entries and MS-DOS attributes), each row against the entry as
// Python's zipfile reads it.
TEST(PipedListing, RealWritersAgainstPythonsReading) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  // This directory is the workplace for the archives, the script and its output, and goes when the
  // test ends. expected.txt starts empty and the script fills it.
  TempFile holder("", "expected.txt");
  const std::string& dir = holder.Directory;
  const bool haveZip = std::system("command -v zip >/dev/null 2>&1") == 0;
  if (haveZip) {
    // The && chain makes a failure of any step fail the assertion. -r adds entries for the
    // directories themselves, -X leaves out extra file attributes, and the time set falls on a
    // leap day. The long name tests the cut: its row starts tree/sub/numbdeflated-a-l.
    const std::string make = "cd '" + dir + "' && mkdir -p tree/sub && printf 'hello\\n' > tree/a.txt && "
                             "seq 1 3000 > tree/sub/numbers-with-a-long-name.txt && "
                             "touch -t 202402291759.30 tree/a.txt && "
                             "zip -q -r -X zipmade.zip tree";
    ASSERT_EQ(std::system(make.c_str()), 0);
  }
  // Writes pymade.zip, then reads each archive back and prints a # line with its name and one row
  // per entry. row pads the name to 25 columns, lays the method over it from column 13 and
  // right-aligns the rest under Header2. Trailing spaces are stripped, as a listed row without
  // attributes ends at its CRC-32.
  const std::string script = R"PY(
import sys, zipfile
d = sys.argv[1]
with zipfile.ZipFile(d + "/pymade.zip", "w") as z:
    for name, method, attr, when in [
        ("plain.txt", zipfile.ZIP_STORED, 0x20, (1999, 12, 31, 23, 59, 58)),
        ("bzipped-entry.bin", zipfile.ZIP_BZIP2, 0x21, (2000, 1, 1, 0, 0, 0)),
        ("lzma.bin", zipfile.ZIP_LZMA, 0x27, (2107, 12, 31, 23, 59, 58)),
        ("hidden", zipfile.ZIP_DEFLATED, 0x02, (2024, 6, 1, 12, 30, 0)),
    ]:
        info = zipfile.ZipInfo(name, date_time=when)
        info.compress_type = method
        info.external_attr = attr
        z.writestr(info, (name * 200).encode())
names = {0: "stored", 8: "deflated", 12: "bzip2", 14: "lzma"}
def row(i):
    columns = list(i.filename[:65].ljust(25))
    method = names.get(i.compress_type, "method %d" % i.compress_type)
    columns[13:13 + len(method)] = method
    y, mo, da, h, mi, _ = i.date_time
    stamp = "%02d-%02d-%02d %02d:%02d" % (mo, da, y % 100, h, mi)
    letters = "".join(l for b, l in ((0x20, "w"), (2, "h"), (1, "r"), (4, "s")) if i.external_attr & b)
    return ("".join(columns[:25]) + "%10d %10d %15s %10s %5s" % (
        i.file_size, i.compress_size, stamp, "%08X" % i.CRC, letters)).rstrip()
with open(d + "/expected.txt", "w") as out:
    for archive in sys.argv[2:]:
        out.write("#" + archive + "\n")
        for i in zipfile.ZipFile(d + "/" + archive).infolist():
            out.write(row(i) + "\n")
)PY";
  {
    FILE* out = std::fopen((dir + "/expect.py").c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs(script.c_str(), out);
    // Closed before python3 runs, or buffered text might not be in the file yet.
    std::fclose(out);
  }
  // pymade.zip must come first, as expected[0] is taken for it below. Without zip the test goes on
  // with Python's archive alone.
  const std::string archives = haveZip ? "pymade.zip zipmade.zip" : "pymade.zip";
  ASSERT_EQ(std::system(("python3 '" + dir + "/expect.py' '" + dir + "' " + archives).c_str()), 0);

  std::istringstream expectedText(ReadWholeFile(dir + "/expected.txt"));
  std::string line, archive;
  std::vector<std::pair<std::string, std::vector<std::string>>> expected;
  // A # line opens a group and later rows join the last group, so the script has to print an
  // archive's name before its rows. No entry name here starts with #.
  while (std::getline(expectedText, line)) {
    if (!line.empty() && line[0] == '#') {
      expected.push_back({line.substr(1), {}});
    } else {
      expected.back().second.push_back(line);
    }
  }
  ASSERT_FALSE(expected.empty());
  for (const auto& [name, rows] : expected) {
    SCOPED_TRACE(name);
    const PipedResult result = RunPiped(Program::Velnor, dir, KeysPastSummary(name));
    ASSERT_EQ(result.ExitStatus, 0) << result.Errors;
    EXPECT_EQ(TableRows(result.Output), rows);
  }
  // The rows Python's archive must show, whatever Python computed.
  const std::vector<std::string>& pyRows = expected[0].second;
  ASSERT_EQ(pyRows.size(), 4u);
  // Fixed values catch a mistake that the script and the viewer share. plain.txt is 9 characters
  // written 200 times and stored, so both sizes are 1800; its CRC-32 is copied from the row itself
  // and so not tested here.
  EXPECT_EQ(pyRows[0].substr(25), "      1800       1800  12-31-99 23:59   " + pyRows[0].substr(65, 8) + "     w");
  EXPECT_EQ(pyRows[1].substr(0, 25), "bzipped-entrybzip2       ");
  EXPECT_EQ(pyRows[1].substr(48, 14), "01-01-00 00:00");
  EXPECT_EQ(pyRows[1].substr(75), "  wr");
  EXPECT_EQ(pyRows[2].substr(0, 25), "lzma.bin     lzma        ");
  // 2107 is the last year the 7-bit field can hold, 1980 + 127; its last two digits are shown.
  EXPECT_EQ(pyRows[2].substr(48, 14), "12-31-07 23:59");
  EXPECT_EQ(pyRows[2].substr(75), "whrs");
  EXPECT_EQ(pyRows[3].substr(75), "   h");
}

}  // namespace
}  // namespace viewertest
