// The listing table in a terminal: the header, each row column by column, the
// closing rule and the message, and the walk's endings.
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

const std::string Header1 = " Filename    Method      Orig. Size Comp. Size  Date     Time   CRC-32     Attr";
const std::string Header2 = "------------ ----------- ---------- ----------  -------- -----  ---------  ----";
const std::string ClosingRule(79, '-');
const std::string Success = "End of demo.. no errors";

uint16_t DosDate(unsigned year, unsigned month, unsigned day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
uint16_t DosTime(unsigned hour, unsigned minute, unsigned second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

CentralEntry Entry(const std::string& name, uint16_t method, uint32_t uncompressed, uint32_t compressed,
                   uint16_t date, uint16_t time, uint32_t crc, uint32_t attributes) {
  CentralEntry entry;
  entry.Name = name;
  entry.Method = method;
  entry.UncompressedSize = uncompressed;
  entry.CompressedSize = compressed;
  entry.Date = date;
  entry.Time = time;
  entry.Crc32 = crc;
  entry.ExternalAttr = attributes;
  return entry;
}

CentralEntry ExampleEntry() {
  return Entry("readme.txt", 8, 12345, 6789, DosDate(1990, 3, 7), DosTime(14, 5, 8), 0x1234ABCD, 0x20);
}

// The cells first to last of row, as they read.
std::string Columns(const testsupport::TerminalSession& session, int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column) text += session.Cell(row, column).Glyph;
  return text;
}

// Runs velnor on archive up to its end.
struct ListingRun {
  explicit ListingRun(const std::string& archive, int rows = 25)
      : File(archive), Run(Program::Velnor, File.Directory, rows) {}

  ::testing::AssertionResult ListTo(const std::string& message, int exitStatus) {
    if (auto summary = Run.AtSummaryPause(); !summary) return summary;
    Run.Session.SendKeys(" ");
    return Run.EndsWith(message, exitStatus);
  }

  TempFile File;
  TerminalRun Run;
};

// Entries and the rows they must list as, in table order.
using RowCases = std::vector<std::pair<CentralEntry, std::string>>;

std::vector<CentralEntry> EntriesOf(const RowCases& cases) {
  std::vector<CentralEntry> entries;
  for (const auto& c : cases) entries.push_back(c.first);
  return entries;
}

// Each case's row from row 3 on, then the closing rule and the message.
void ExpectListedRows(const testsupport::TerminalSession& session, const RowCases& cases) {
  int row = 3;
  for (const auto& c : cases) {
    EXPECT_EQ(session.RowText(row), c.second) << "row " << row;
    ++row;
  }
  EXPECT_EQ(Rows(session, row, row + 3), (std::vector<std::string>{ClosingRule, "", Success, ""}));
}

TEST(Listing, ExampleRowColumnByColumn) {
  ListingRun listing(DirectoryArchive({ExampleEntry()}));
  ASSERT_TRUE(listing.ListTo(Success, 0));
  const testsupport::TerminalSession& session = listing.Run.Session;
  const struct {
    int First, Last;
    std::string Text;
  } spans[] = {
      {1, 10, "readme.txt"}, {11, 13, "   "},        {14, 21, "deflated"}, {22, 30, std::string(9, ' ')},
      {31, 35, "12345"},     {36, 42, "       "},   {43, 46, "6789"},     {47, 48, "  "},
      {49, 56, "03-07-90"},  {57, 57, " "},         {58, 62, "14:05"},    {63, 65, "   "},
      {66, 73, "1234ABCD"},  {74, 78, "     "},     {79, 79, "w"},        {80, 80, " "},
  };
  for (const auto& span : spans) {
    EXPECT_EQ(Columns(session, 3, span.First, span.Last), span.Text) << span.First << "-" << span.Last;
  }
  EXPECT_EQ(Rows(session, 1, 7), (std::vector<std::string>{Header1, Header2,
                                                          "readme.txt   deflated         12345       6789  "
                                                          "03-07-90 14:05   1234ABCD     w",
                                                          ClosingRule, "", Success, ""}));
  // The header bright; the rows, the rule and the message in the start-up attribute.
  EXPECT_EQ(BoldText(session, 1), Header1);
  EXPECT_EQ(BoldText(session, 2), Header2);
  for (int row = 3; row <= 7; ++row) EXPECT_EQ(BoldText(session, row), "") << "row " << row;
  EXPECT_EQ(session.CursorRow(), 7);
  EXPECT_EQ(session.CursorColumn(), 1);
  EXPECT_EQ(session.TerminalModes(), session.InitialModes());
}

// Names of 13 and more characters, attribute bits, the largest sizes, methods
// above 8, years from 2000 on and stamps outside the calendar, and name bytes
// that are control characters.
TEST(Listing, RowsOfEveryKind) {
  const uint16_t firstDay = DosDate(1980, 1, 1);
  const RowCases cases = {
      {ExampleEntry(), "readme.txt   deflated         12345       6789  03-07-90 14:05   1234ABCD     w"},
      {Entry("thirteen.char", 8, 100, 50, firstDay, 0, 0xDEADBEEF, 0x20),
       "thirteen.chardeflated           100         50  01-01-80 00:00   DEADBEEF     w"},
      // 20 characters, stored: the first 13, the method, the 20th, blanks to 25.
      {Entry("abcdefghijklmnopqrst", 0, 23, 23, DosDate(1993, 3, 14), DosTime(17, 45, 30), 0x3EFE7299, 0x20),
       "abcdefghijklmstoredt             23         23  03-14-93 17:45   3EFE7299     w"},
      {Entry("all-bits", 8, 1, 1, firstDay, 0, 0, 0x27),
       "all-bits     deflated             1          1  01-01-80 00:00   00000000  whrs"},
      {Entry("no-bits", 8, 1, 1, firstDay, 0, 0, 0),
       "no-bits      deflated             1          1  01-01-80 00:00   00000000"},
      {Entry("unix-dir/", 0, 0, 0, firstDay, 0, 0, 0x41ED0010),
       "unix-dir/    stored               0          0  01-01-80 00:00   00000000"},
      {Entry("huge.bin", 0, 4294967295u, 4294967295u, firstDay, 0, 0xFFFFFFFF, 0x20),
       "huge.bin     stored      4294967295 4294967295  01-01-80 00:00   FFFFFFFF     w"},
      {Entry("deflate64.bin", 9, 1000, 400, DosDate(2005, 12, 24), DosTime(21, 30, 0), 0xABCD, 0x20),
       "deflate64.bindeflate64         1000        400  12-24-05 21:30   0000ABCD     w"},
      {Entry("imploded-dcl-name-long.x", 10, 1000, 400, 0xFFFF, 0xFFFF, 1, 0x20),
       "imploded-dcl-dcl imploded      1000        400  15-31-07 31:63   00000001     w"},
      {Entry("bz.bin", 12, 1, 2, DosDate(2000, 1, 1), 0, 1, 0x21),
       "bz.bin       bzip2                1          2  01-01-00 00:00   00000001    wr"},
      {Entry("odd.bin", 11, 1, 2, DosDate(2107, 1, 1), 0, 1, 0x20),
       "odd.bin      method 11            1          2  01-01-07 00:00   00000001     w"},
      {Entry("wide.bin", 65535, 1, 2, DosDate(2024, 1, 2), DosTime(3, 4, 6), 1, 0x20),
       "wide.bin     method 65535         1          2  01-02-24 03:04   00000001     w"},
      // ESC, 0x01 and 0xE9 show as their glyphs: no control sequence reaches the terminal.
      {Entry("a\x1b[2J\x01\xe9.txt", 99, 5, 5, DosDate(2024, 1, 2), DosTime(3, 4, 6), 1, 0x20),
       "a\u2190[2J\u263a\u0398.txt  aes                  5          5  01-02-24 03:04   00000001     w"},
  };
  ListingRun listing(DirectoryArchive(EntriesOf(cases)));
  ASSERT_TRUE(listing.ListTo(Success, 0));
  ExpectListedRows(listing.Run.Session, cases);
}

// Names the reader marks UTF-8 show as characters: a wide character whose
// right half the method name overwrites at column 14 leaves column 13 blank, a
// combining mark joins its letter, and what is left of the name after the
// method shows as ever. Sizes from the Zip64 extra block are the real ones. An
// unmarked name from a DOS writer shows as code page 437, as it always has.
TEST(Listing, NamesMarkedUtf8AndZip64Sizes) {
  const uint16_t day = DosDate(2024, 5, 6);
  auto marked = [&](const std::string& name, uint16_t madeBy, uint16_t flags, const std::string& extra) {
    CentralEntry entry = Entry(name, 0, 3, 3, day, 0, 7, 0x20);
    entry.VersionMadeBy = madeBy;
    entry.Flags = flags;
    entry.Extra = extra;
    return entry;
  };
  // 日本語のファイル名.txt: the 7th character, イ, takes columns 13 and 14;
  // "stored" covers columns 14 to 19, and "txt" is left of the name.
  const std::string japanese =
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4"
      "\xE3\x83\xAB\xE5\x90\x8D.txt";
  CentralEntry big = Entry("big.iso", 8, 0xFFFFFFFF, 0xFFFFFFFF, day, 0, 7, 0x20);
  big.Extra = testsupport::ExtraBlock(0x0001, testsupport::Zip64ExtraData({6000000000ULL, 5900000000ULL}));
  const RowCases cases = {
      {marked(japanese, 0x0014, 0x0800, ""),
       "日本語のファ storedtxt            3          3  05-06-24 00:00   00000007     w"},
      {marked("cafe\xCC\x81-na\xC3\xAFve-long.txt", 0x031E, 0, ""),
       "cafe\u0301-na\u00efve-lostored               3          3  05-06-24 00:00   00000007     w"},
      {marked("caf\x82.txt", 0x0014, 0,
              testsupport::UnicodeBlock(0x7075, "caf\x82.txt", "\xF0\x9F\x93\x84 caf\xC3\xA9.txt")),
       "📄 café.txt  stored               3          3  05-06-24 00:00   00000007     w"},
      {marked("caf\x82.txt", 0x0014, 0, ""),
       "caf\u00e9.txt     stored               3          3  05-06-24 00:00   00000007     w"},
      {big, "big.iso      deflated    6000000000 5900000000  05-06-24 00:00   00000007     w"},
  };
  ListingRun listing(DirectoryArchive(EntriesOf(cases)));
  ASSERT_TRUE(listing.ListTo(Success, 0));
  ExpectListedRows(listing.Run.Session, cases);
  EXPECT_EQ(Columns(listing.Run.Session, 3, 13, 14), " s");
}

// A size wider than its 10 columns is written whole: the fields after it move
// right, and a row that fills column 80 wraps at once, so its line end leaves
// an empty row.
TEST(Listing, SizesWiderThanTheirColumnAreWrittenWhole) {
  CentralEntry wide = Entry("wide.iso", 0, 0xFFFFFFFF, 0xFFFFFFFF, DosDate(2024, 5, 6), 0, 7, 0x20);
  wide.Extra = testsupport::ExtraBlock(0x0001, testsupport::Zip64ExtraData({12345678901ULL, 9876543210ULL}));
  ListingRun listing(DirectoryArchive({wide, ExampleEntry()}));
  ASSERT_TRUE(listing.ListTo(Success, 0));
  EXPECT_EQ(Rows(listing.Run.Session, 3, 6),
            (std::vector<std::string>{
                "wide.iso     stored      12345678901 9876543210  05-06-24 00:00   00000007     w",
                "",
                "readme.txt   deflated         12345       6789  03-07-90 14:05   1234ABCD     w",
                ClosingRule,
            }));
}

std::vector<CentralEntry> NumberedEntries(int count) {
  std::vector<CentralEntry> entries;
  for (int i = 1; i <= count; ++i) {
    entries.push_back(Entry("file" + std::to_string(i) + ".txt", 8, static_cast<uint32_t>(i), 1,
                            DosDate(1990, 3, 7), DosTime(14, 5, 8), static_cast<uint32_t>(i), 0x20));
  }
  return entries;
}

std::string NumberedRow(int i) {
  const std::string name = "file" + std::to_string(i) + ".txt";
  char fields[64];
  std::snprintf(fields, sizeof fields, "%10d %10d  03-07-90 14:05   %08X     w", i, 1, i);
  return name + std::string(13 - name.size(), ' ') + "deflated    " + fields;
}

// A damaged third entry: two rows, the empty line and the message for its
// status; no closing rule.
TEST(Listing, DamagedThirdEntry) {
  // The end record at position 0 and the directory after it, the third header
  // cut off by the end of the file.
  std::string cutOff;
  {
    std::string directory;
    for (const CentralEntry& entry : NumberedEntries(2)) directory += testsupport::CentralHeaderBytes(entry);
    testsupport::EndFields end;
    end.DiskEntries = end.TotalEntries = 3;
    end.CentralOffset = 22;
    end.CentralSize = static_cast<uint32_t>(directory.size()) + 46;
    cutOff = testsupport::EndRecordBytes(end) + directory +
             testsupport::CentralHeaderBytes(NumberedEntries(3)[2]).substr(0, 30);
  }
  std::vector<CentralEntry> badSignature = NumberedEntries(3);
  badSignature[2].Signature = 0x02014B51;
  // TotalEntries one above the directory's count: the extra read meets the end
  // record, whose signature is wrong for a central header; without a comment
  // fewer than 46 bytes are left there.
  auto countTooHigh = [](const std::string& comment) {
    testsupport::EndFields end;
    end.Comment = comment;
    std::string archive = DirectoryArchive(NumberedEntries(2), "", end);
    const std::size_t record = archive.size() - 22 - comment.size();
    archive[record + 8] = 3;   // DiskEntries
    archive[record + 10] = 3;  // TotalEntries
    return archive;
  };

  const struct {
    const char* Label;
    std::string Archive;
    std::string Message;
    int ExitStatus;
  } cases[] = {
      {"a wrong signature", DirectoryArchive(badSignature), "Signature indicates there is an error.", 1},
      {"a count above the directory's", countTooHigh(std::string(30, 'c')),
       "Signature indicates there is an error.", 1},
      {"a count above the directory's, no comment", countTooHigh(""), "Block read error.", 2},
      {"a header cut off", cutOff, "Block read error.", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    ListingRun listing(c.Archive);
    ASSERT_TRUE(listing.ListTo(c.Message, c.ExitStatus));
    EXPECT_EQ(Rows(listing.Run.Session, 1, 7), (std::vector<std::string>{Header1, Header2, NumberedRow(1),
                                                                        NumberedRow(2), "", c.Message, ""}));
    EXPECT_EQ(listing.Run.Session.ScreenText().find(ClosingRule), std::string::npos);
  }
}

TEST(Listing, EmptyArchive) {
  const std::string archive = DirectoryArchive({});
  ASSERT_EQ(archive.size(), 22u);
  ListingRun listing(archive);
  ASSERT_TRUE(listing.ListTo(Success, 0));
  EXPECT_EQ(Rows(listing.Run.Session, 1, 6),
            (std::vector<std::string>{Header1, Header2, ClosingRule, "", Success, ""}));
}

// More rows than the screen has: they scroll past without a pause, and the last
// ones stay in view above the closing rule and the message.
TEST(Listing, ThreeHundredEntriesScroll) {
  ListingRun listing(DirectoryArchive(NumberedEntries(300)));
  ASSERT_TRUE(listing.ListTo(Success, 0));
  std::vector<std::string> expected;
  for (int i = 280; i <= 300; ++i) expected.push_back(NumberedRow(i));
  for (const std::string& row : {ClosingRule, std::string(), Success, std::string()}) expected.push_back(row);
  EXPECT_EQ(Rows(listing.Run.Session, 1, 25), expected);
}

}  // namespace
}  // namespace viewertest
