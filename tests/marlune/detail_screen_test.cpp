// The detail screens as a user sees them: row by row, with their intensities.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/marlune/marlune_run.h"
#include "tests/support/zip_fixture.h"

namespace marlunetest {
namespace {

using testsupport::CentralEntry;
using testsupport::DirectoryArchive;
using testsupport::ExtraBlock;

// Walks archives built in memory through the detail screens and compares the terminal rows with
// the text and intensity expected. A test sets fields of central directory entries, runs to the
// summary, then moves from screen to screen with NextScreen and ends with FinishWith or a key.
// Tables that need one row per entry go through ExpectRowPerEntry, which puts all their cases into
// a single archive. The row constants hold while the flag line fits in 80 columns; a wrap, an
// extra line or an entry comment moves the rows below it.
constexpr int OsRow = 5, VersionRow = 6, FlagsRow = 7, MethodRow = 8, RatioRow = 14;

// Eleven blanks and a 19-character caption with its colon put each value in column 31. The extra
// line is written out by hand in the tests because an asterisk takes its eleventh column.
std::string Label(const std::string& text) { return "           " + text; }

TEST(DetailScreen, ThreeSoundEntriesRowByRow) {
  CentralEntry first = PlainEntry("readme.txt");
  // The high byte is the host system, 0, and the low byte is the version times ten: 0x14 is 20,
  // shown as 2.0.
  first.VersionNeeded = 0x0014;
  first.Flags = 0;
  first.Method = 8;
  // Time and date appear as plain decimal numbers of the stored words, not as a clock time or a
  // calendar date: 0x7A3C is 31292 and 0x5A2C is 23084.
  first.Time = 0x7A3C;
  first.Date = 0x5A2C;
  first.Crc32 = 0x1234ABCD;
  first.CompressedSize = 300;
  first.UncompressedSize = 1000;
  // 0x20 gives A and 0x01 gives R. The third entry's 0x27 adds 0x02 for H and 0x04 for S, and the
  // letters come in the order A, H, R, S whatever the order of the bits.
  first.ExternalAttr = 0x21;

  CentralEntry second = PlainEntry("docs/");
  second.Method = 0;
  second.CompressedSize = 0;
  second.UncompressedSize = 0;
  // The directory bit has no letter, so the attribute line stays empty behind its colon.
  second.ExternalAttr = 0x10;

  CentralEntry third = PlainEntry("docs/notes.txt");
  third.VersionNeeded = 0x030A;
  third.Method = 0;
  third.CompressedSize = 7;
  third.UncompressedSize = 7;
  // The leading zeros check that the CRC is padded to eight hex digits.
  third.Crc32 = 0x0000ABCD;
  third.ExternalAttr = 0x27;

  TerminalRun run(Program::Marlune, ArchiveBytes{DirectoryArchive({first, second, third})});
  ASSERT_TRUE(run.OpenToSummary());

  ASSERT_TRUE(run.NextScreen(1, 3));
  const std::vector<std::string> expected = {
      " File: archive.zip",
      "           File Number: 1 of 3",
      Rule54,
      Label("Signature        : 02014B50"),
      Label("Operating system : MS-DOS or OS/2 ( F.A.T. file system )"),
      Label("Pkware version   : 2.0"),
      Label("General purpose  : 0 Normal compression"),
      Label("Compression      : deflated"),
      Label("Time             : 31292"),
      Label("Date             : 23084"),
      Label("CRC 32           : 1234ABCD"),
      Label("Compressed size  : 300"),
      Label("Uncompressed size: 1000"),
      Label("Ratio            : 70%"),
      Label("Name length      : 10"),
      Label("Extra            : 0"),
      Label("Commentlen       : 0"),
      Label("FileName         : readme.txt"),
      Label("Attr             : AR"),
      Rule54,
      PausePrompt,
      "",
  };
  EXPECT_EQ(Rows(run.Session, 1, 22), expected);
  for (int row = 1; row <= 20; ++row) EXPECT_TRUE(RowIsNotBold(run.Session, row)) << "row " << row;
  EXPECT_TRUE(RowIsBold(run.Session, 21));
  // The prompt is followed by a line break, so the cursor waits at the start of the row below it.
  EXPECT_EQ(run.Session.CursorRow(), 22);
  EXPECT_EQ(run.Session.CursorColumn(), 1);

  ASSERT_TRUE(run.NextScreen(2, 3));
  // The heading is back on row 1, so a new screen replaces the old one instead of following it.
  EXPECT_EQ(run.Session.RowText(1), " File: archive.zip");
  EXPECT_EQ(run.Session.RowText(8), Label("Compression      : stored"));
  EXPECT_EQ(run.Session.RowText(RatioRow), Label("Ratio            :  0%"));
  EXPECT_EQ(run.Session.RowText(18), Label("FileName         : docs/"));
  EXPECT_EQ(run.Session.RowText(19), Label("Attr             :"));
  EXPECT_EQ(run.Session.RowText(21), PausePrompt);

  ASSERT_TRUE(run.NextScreen(3, 3));
  EXPECT_EQ(run.Session.RowText(OsRow), Label("Operating system : *nix"));
  EXPECT_EQ(run.Session.RowText(VersionRow), Label("Pkware version   : 1.0"));
  EXPECT_EQ(run.Session.RowText(11), Label("CRC 32           : 0000ABCD"));
  EXPECT_EQ(run.Session.RowText(19), Label("Attr             : AHRS"));
  EXPECT_EQ(run.Session.RowText(21), PausePrompt);

  ASSERT_TRUE(run.FinishWith("No Errors", 1));
  // The closing message goes where the cursor waited, under the last screen, which stays: row 2
  // still reads 3 of 3.
  EXPECT_EQ(run.Session.RowText(22), "No Errors");
  EXPECT_EQ(run.Session.RowText(2), "           File Number: 3 of 3");
}

TEST(DetailScreen, DamagedSecondEntryStopsAfterTheFirstScreen) {
  CentralEntry damaged = PlainEntry("second.txt");
  // One above the valid signature 02014B50, so that only the signature check can stop the walk;
  // the other fields are sound.
  damaged.Signature = 0x02014B51;
  TerminalRun run(Program::Marlune, ArchiveBytes{DirectoryArchive({PlainEntry("first.txt"), damaged, PlainEntry("third.txt")})});
  ASSERT_TRUE(run.OpenToSummary());
  ASSERT_TRUE(run.NextScreen(1, 3));
  EXPECT_EQ(run.Session.RowText(18), Label("FileName         : first.txt"));
  ASSERT_TRUE(run.FinishWith("Signature indicates there is an error.", 1));
  EXPECT_EQ(run.Session.RowText(22), "Signature indicates there is an error.");
  EXPECT_EQ(run.Session.RowText(2), "           File Number: 1 of 3");
  // The signature is checked before anything of the entry is drawn, so the first screen is still
  // in place and the second name appears nowhere.
  EXPECT_EQ(run.Session.ScreenText().find("second.txt"), std::string::npos);
}

TEST(DetailScreen, CutOffDirectoryGivesBlockReadError) {
  // The second header is cut off after 20 of its 46 bytes.
  std::string directory = testsupport::CentralHeaderBytes(PlainEntry("first.txt"));
  // Taken before the stub is added, so the declared directory size covers the first header only.
  // The counts say two entries, and the walk goes by them: it tries the second header and fails
  // there.
  const std::size_t firstSize = directory.size();
  directory += testsupport::CentralHeaderBytes(PlainEntry("second.txt")).substr(0, 20);
  testsupport::EndFields end;
  end.DiskEntries = end.TotalEntries = 2;
  end.CentralSize = static_cast<uint32_t>(firstSize);
  end.CentralOffset = 0;
  // The 46-byte read at the cut header reaches the end of the file after the
  // end record's 22 bytes: 42 bytes in all.
  TerminalRun run(Program::Marlune, ArchiveBytes{directory + testsupport::EndRecordBytes(end)});
  ASSERT_TRUE(run.OpenToSummary());
  ASSERT_TRUE(run.NextScreen(1, 2));
  ASSERT_TRUE(run.FinishWith("Block read error.", 1));
}

TEST(DetailScreen, NoEntriesEndsAfterTheSummaryPause) {
  // Ten bytes in front keep the end record off position 0, which the scan skips.
  TerminalRun run(Program::Marlune, ArchiveBytes{DirectoryArchive({}, std::string(10, 'x'))});
  ASSERT_TRUE(run.OpenToSummary());
  // With a count of zero the key at the summary pause leads straight to the final message, with no
  // detail screen between.
  ASSERT_TRUE(run.FinishWith("No Errors", 1));
  EXPECT_EQ(run.Session.ScreenText().find("File Number"), std::string::npos);
}

// Runs an archive of one entry per case and checks row `row` of each screen.
void ExpectRowPerEntry(const std::vector<CentralEntry>& entries, int row,
                       const std::vector<std::string>& expected, int rows = 25) {
  // The loop indexes both vectors with the same number, so unequal lengths must stop here. An
  // ASSERT leaves only this helper; the calling test carries on.
  ASSERT_EQ(entries.size(), expected.size());
  TerminalRun run(Program::Marlune, ArchiveBytes{DirectoryArchive(entries)}, rows);
  ASSERT_TRUE(run.OpenToSummary());
  const auto total = static_cast<uint32_t>(entries.size());
  for (uint32_t i = 0; i < total; ++i) {
    // Screens count from 1 and the vectors from 0. An entry that fails to appear ends the loop,
    // since the later rows would be compared with the wrong screen.
    ASSERT_TRUE(run.NextScreen(i + 1, total));
    EXPECT_EQ(run.Session.RowText(row), expected[i]) << "entry " << i + 1;
  }
  ASSERT_TRUE(run.FinishWith("No Errors", 1));
}

TEST(DetailScreen, HostSystemAndVersionFromVersionNeeded) {
  struct Case {
    uint16_t VersionMadeBy;
    uint16_t VersionNeeded;
    std::string System;
    std::string Version;
  };
  // The host is the high byte of the version needed and the version is the low byte divided by
  // ten: 0x0A14 is host 10, past the last known name, with 20 for 2.0. 0xFF09 is host 255 with 9
  // for 0.9, and 0x00FF gives 25.5.
  const std::vector<Case> cases = {
      {0x031E, 0x0014, "MS-DOS or OS/2 ( F.A.T. file system )", "2.0"},
      {0x0014, 0x030A, "*nix", "1.0"},
      {0x031E, 0x0A14, "un-defined operating system", "2.0"},
      // The host byte of the version made by changes nothing.
      {0x0B3F, 0x0714, "Macintosh", "2.0"},
      {0x031E, 0x00FF, "MS-DOS or OS/2 ( F.A.T. file system )", "25.5"},
      {0x031E, 0x0900, "CP/M", "0.0"},
      {0x031E, 0xFF09, "un-defined operating system", "0.9"},
  };
  std::vector<CentralEntry> entries;
  std::vector<std::string> systems, versions;
  for (const Case& c : cases) {
    CentralEntry entry = PlainEntry("f");
    entry.VersionMadeBy = c.VersionMadeBy;
    entry.VersionNeeded = c.VersionNeeded;
    entries.push_back(entry);
    systems.push_back(Label("Operating system : " + c.System));
    versions.push_back(Label("Pkware version   : " + c.Version));
  }
  // The helper checks one row per screen, so the same entries are walked twice, once for each
  // line.
  ExpectRowPerEntry(entries, OsRow, systems);
  ExpectRowPerEntry(entries, VersionRow, versions);
}

TEST(DetailScreen, FlagWords) {
  struct Case {
    uint16_t Flags;
    uint16_t Method;
    std::string Text;  // after the label; RowText trims the trailing blank
  };
  // Bit 0 gives "Encrupted" for any method listed. Bits 1 and 2 depend on the method: for 6 they
  // choose dictionary and trees separately, for 8 together one of four levels, and for 0 and 12
  // they give nothing. So 0x0807 with method 12 is 2055 and one word, although bits 1 and 2 are
  // set.
  const std::vector<Case> cases = {
      {1, 8, "1 Encrupted Normal compression"},
      {6, 6, "6  8K sliding dictionary 3 Shannon-Fano trees"},
      {0, 6, "0  4K sliding dictionary 2 Shannon-Fano trees"},
      {6, 0, "6"},
      {1, 0, "1 Encrupted"},
      {0x8000, 8, "32768 Normal compression"},
      {2, 8, "2 Maximum compression"},
      {4, 8, "4 Fast compression"},
      {6, 8, "6 Super fast compression"},
      // Bits 3 to 15 give no words, whatever the method.
      {0xFFF8, 8, "65528 Normal compression"},
      {0x0807, 12, "2055 Encrupted"},
  };
  std::vector<CentralEntry> entries;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    CentralEntry entry = PlainEntry("f");
    entry.Flags = c.Flags;
    entry.Method = c.Method;
    entries.push_back(entry);
    expected.push_back(Label("General purpose  : " + c.Text));
  }
  ExpectRowPerEntry(entries, FlagsRow, expected);
}

TEST(DetailScreen, EncryptedImplodedEntryWrapsItsFlagLine) {
  // 30 columns of label and 55 of flag words: the line wraps at column 80 and
  // every later row moves down by one.
  CentralEntry entry = PlainEntry("f");
  // Bit 0 adds "Encrupted", and bits 1 and 2 choose the longer dictionary and tree texts of method
  // 6.
  entry.Flags = 7;
  entry.Method = 6;
  TerminalRun run(Program::Marlune, ArchiveBytes{DirectoryArchive({entry})});
  ASSERT_TRUE(run.OpenToSummary());
  ASSERT_TRUE(run.NextScreen(1, 1));
  // The blank before "trees" falls in column 80 and is trimmed here, so the word itself starts the
  // next row in column 1.
  EXPECT_EQ(run.Session.RowText(FlagsRow),
            Label("General purpose  : 7 Encrupted  8K sliding dictionary 3 Shannon-Fano"));
  EXPECT_EQ(run.Session.RowText(FlagsRow + 1), "trees");
  EXPECT_EQ(run.Session.RowText(MethodRow + 1), Label("Compression      : imploded"));
  // One row lower than usual: the closing rule moves from 20 to 21 and the pause from 21 to 22.
  EXPECT_EQ(run.Session.RowText(21), Rule54);
  EXPECT_EQ(run.Session.RowText(22), PausePrompt);
}

TEST(DetailScreen, MethodNames) {
  // Codes without a name of their own fall back to "method" and the number, here 11 and the
  // largest 16-bit value.
  const std::vector<std::pair<uint16_t, std::string>> cases = {
      {0, "stored"},   {1, "shrunk"},      {5, "compressed 4"}, {6, "imploded"},
      {8, "deflated"}, {9, "deflate64"},   {12, "bzip2"},       {99, "aes"},
      {11, "method 11"}, {65535, "method 65535"},
  };
  std::vector<CentralEntry> entries;
  std::vector<std::string> expected;
  for (const auto& [method, name] : cases) {
    CentralEntry entry = PlainEntry("f");
    entry.Method = method;
    // Bit 0 must stay clear. For method 6 the flag line then ends by column 78; "Encrupted" would
    // add ten columns, wrap it and move the compression line off MethodRow.
    entry.Flags = 0x0100;  // no words for any of these flag bits
    entries.push_back(entry);
    expected.push_back(Label("Compression      : " + name));
  }
  ExpectRowPerEntry(entries, MethodRow, expected);
}

TEST(DetailScreen, PercentageSaved) {
  struct Case {
    uint32_t Compressed;
    uint32_t Uncompressed;
    std::string Text;
  };
  // The ratio is the part saved, (uncompressed - compressed) / uncompressed, rounded to a whole
  // percent and padded to two characters before the sign: 37 of 40 saves 7.5, shown as " 8%".
  // Sizes of 3000000000 and more do not fit a signed 32-bit number. An uncompressed size of 0
  // gives 0 without a division.
  const std::vector<Case> cases = {
      {300, 1000, "70%"},
      {1000, 1000, " 0%"},
      {0, 1000, "100%"},
      {3, 8, "63%"},  // 62.5 rounds away from zero
      {17, 40, "58%"},  // 57.5, a half also where the division is inexact
      {37, 40, " 8%"},  // 7.5
      {105, 100, "-5%"},
      {1001, 1000, "-0%"},  // below 0, rounding to 0
      {3000000000u, 4000000000u, "25%"},
      {3000000000u, 3000000000u, " 0%"},
      {4294967295u, 1, "-429496729400%"},
      // An empty entry saved nothing.
      {0, 0, " 0%"},
      {5, 0, " 0%"},
  };
  std::vector<CentralEntry> entries;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    CentralEntry entry = PlainEntry("f");
    entry.CompressedSize = c.Compressed;
    entry.UncompressedSize = c.Uncompressed;
    entries.push_back(entry);
    expected.push_back(Label("Ratio            : " + c.Text));
  }
  ExpectRowPerEntry(entries, RatioRow, expected);
}

TEST(DetailScreen, LargeSizesAreUnsigned) {
  CentralEntry entry = PlainEntry("big.bin");
  entry.CompressedSize = 3000000000u;
  // All bits set is also the mark that sends a reader to the Zip64 block. This entry has no such
  // block, so the number stands as the size itself, and the ratio is 30.15, shown as 30%.
  entry.UncompressedSize = 4294967295u;
  entry.Crc32 = 0xFFFFFFFF;
  TerminalRun run(Program::Marlune, ArchiveBytes{DirectoryArchive({entry})});
  ASSERT_TRUE(run.OpenToSummary());
  ASSERT_TRUE(run.NextScreen(1, 1));
  EXPECT_EQ(run.Session.RowText(11), Label("CRC 32           : FFFFFFFF"));
  EXPECT_EQ(run.Session.RowText(12), Label("Compressed size  : 3000000000"));
  EXPECT_EQ(run.Session.RowText(13), Label("Uncompressed size: 4294967295"));
  EXPECT_EQ(run.Session.RowText(RatioRow), Label("Ratio            : 30%"));
}

TEST(DetailScreen, ExtraLineBrightAsteriskThenDimToTheClosingRule) {
  CentralEntry withExtra = PlainEntry("os2.txt");
  // The extra length counts the block's four-byte header too: 4 + 20 is the 24 shown, while the
  // extra line names only the 20 data bytes.
  withExtra.Extra = ExtraBlock(9, std::string(20, 'x'));
  withExtra.Comment = "note";
  withExtra.ExternalAttr = 0x01;
  // The next entry has no extra field: Extra still holds the first entry's
  // summary, but ExtraLength 0 means no line.
  CentralEntry without = PlainEntry("plain.txt");

  TerminalRun run(Program::Marlune, ArchiveBytes{DirectoryArchive({withExtra, without})});
  ASSERT_TRUE(run.OpenToSummary());
  ASSERT_TRUE(run.NextScreen(1, 2));
  const std::vector<std::string> expected = {
      Label("Extra            : 24"),
      Label("Commentlen       : 4"),
      Label("FileName         : os2.txt"),
      "          *Extra name       : OS/2, 20 bytes.",
      Label("File Comment     : note"),
      Label("Attr             : R"),
      Rule54,
      PausePrompt,
  };
  // The extra line takes row 19 and the comment line row 20, which moves the attributes to 21, the
  // rule to 22 and the pause to 23.
  EXPECT_EQ(Rows(run.Session, 16, 23), expected);
  for (int row = 1; row <= 18; ++row) EXPECT_TRUE(RowIsNotBold(run.Session, row)) << "row " << row;
  EXPECT_EQ(run.Session.Cell(19, 11).Glyph, "*");
  EXPECT_TRUE(run.Session.Cell(19, 11).Bold);
  // Only the asterisk is bright; the intensity must drop again before the text beside it, or the
  // rest of the screen would stay bright.
  EXPECT_TRUE(RowIsNotBold(run.Session, 19, 12));
  for (int row = 20; row <= 22; ++row) EXPECT_TRUE(RowIsNotBold(run.Session, row)) << "row " << row;
  EXPECT_TRUE(RowIsBold(run.Session, 23));

  ASSERT_TRUE(run.NextScreen(2, 2));
  EXPECT_EQ(run.Session.RowText(16), Label("Extra            : 0"));
  // Without the two optional lines the attributes are back on row 19.
  EXPECT_EQ(run.Session.RowText(19), Label("Attr             : A"));
  EXPECT_EQ(run.Session.RowText(20), Rule54);
  EXPECT_EQ(run.Session.ScreenText().find("Extra name"), std::string::npos);
  for (int row = 1; row <= 20; ++row) EXPECT_TRUE(RowIsNotBold(run.Session, row)) << "row " << row;
}

TEST(DetailScreen, ExtraBlockNames) {
  const std::vector<std::pair<uint16_t, std::string>> cases = {
      {7, "AV info"}, {9, "OS/2"}, {12, "VAX/VMS"}, {1, "Zip64"}, {0x5455, "Ext. time"}, {0x4B50, "Proprietary"},
  };
  std::vector<CentralEntry> entries;
  std::vector<std::string> expected;
  for (const auto& [id, name] : cases) {
    CentralEntry entry = PlainEntry("f");
    // A second, empty block follows the first. The line must report the first block with its own 5
    // bytes, not the second one or the 13 bytes of the whole field.
    entry.Extra = ExtraBlock(id, std::string(5, '\0')) + ExtraBlock(1, "");
    entries.push_back(entry);
    expected.push_back("          *Extra name       : " + name + ", 5 bytes.");
  }
  ExpectRowPerEntry(entries, 19, expected);
}

TEST(DetailScreen, EntryCommentLines) {
  CentralEntry none = PlainEntry("none");
  CentralEntry five = PlainEntry("five");
  five.Comment = "hello";
  CentralEntry long300 = PlainEntry("long");
  // The repeating alphabet makes a lost or shifted byte show up in the comparison, and it has no
  // blanks that RowText could trim at a row's end.
  for (int i = 0; i < 300; ++i) long300.Comment += static_cast<char>('a' + i % 26);
  CentralEntry after = PlainEntry("after");  // the walk goes on after a long comment

  // Forty rows leave room for the long comment, so the screen does not scroll and the row numbers
  // stay valid.
  TerminalRun run(Program::Marlune, ArchiveBytes{DirectoryArchive({none, five, long300, after})}, 40);
  ASSERT_TRUE(run.OpenToSummary());

  ASSERT_TRUE(run.NextScreen(1, 4));
  EXPECT_EQ(run.Session.RowText(17), Label("Commentlen       : 0"));
  EXPECT_EQ(run.Session.RowText(19), Label("Attr             : A"));
  EXPECT_EQ(run.Session.ScreenText().find("File Comment"), std::string::npos);

  ASSERT_TRUE(run.NextScreen(2, 4));
  EXPECT_EQ(run.Session.RowText(17), Label("Commentlen       : 5"));
  EXPECT_EQ(run.Session.RowText(19), Label("File Comment     : hello"));
  EXPECT_EQ(run.Session.RowText(20), Label("Attr             : A"));
  EXPECT_EQ(run.Session.RowText(21), Rule54);

  ASSERT_TRUE(run.NextScreen(3, 4));
  // The line gives the stored length, 300, although only 255 bytes of the comment are shown.
  EXPECT_EQ(run.Session.RowText(17), Label("Commentlen       : 300"));
  // The label's 30 columns and the 255 bytes kept fill rows 19 to 22.
  std::string shown;
  // 30 + 255 is 285 columns: three full rows of 80 and 45 columns of a fourth.
  for (int row = 19; row <= 22; ++row) shown += run.Session.RowText(row);
  EXPECT_EQ(shown, Label("File Comment     : ") + long300.Comment.substr(0, 255));
  EXPECT_EQ(run.Session.RowText(23), Label("Attr             : A"));
  EXPECT_EQ(run.Session.RowText(24), Rule54);
  EXPECT_EQ(run.Session.RowText(25), PausePrompt);

  ASSERT_TRUE(run.NextScreen(4, 4));
  // To find this header the walk must step over all 300 stored bytes; going by the 255 shown would
  // land 45 bytes too early.
  EXPECT_EQ(run.Session.RowText(18), Label("FileName         : after"));
  ASSERT_TRUE(run.FinishWith("No Errors", 1));
}

TEST(DetailScreen, ArchiveBytesShowAsGlyphsNotControlSequences) {
  // Acted on, these bytes would clear the screen, and those of the comment would set the window
  // title. As glyphs, each byte takes one cell.
  CentralEntry entry = PlainEntry(std::string("\x1b[2Jname\x01", 9));
  entry.Comment = std::string("\x1b]0;x\x07\x7f\x82", 8);
  TerminalRun run(Program::Marlune, ArchiveBytes{DirectoryArchive({entry})});
  ASSERT_TRUE(run.OpenToSummary());
  ASSERT_TRUE(run.NextScreen(1, 1));
  EXPECT_EQ(run.Session.RowText(18), Label("FileName         : \u2190[2Jname\u263A"));
  // Byte 7 too: no byte of an archive acts.
  EXPECT_EQ(run.Session.RowText(19), Label("File Comment     : \u2190]0;x\u2022\u2302\u00E9"));
  // The cells alone cannot show that a bell was sent, so the raw output is searched for it.
  EXPECT_EQ(run.Session.RawOutput().find('\a'), std::string::npos);
  // The heading is still there, so the clear sequence in the name did not act.
  EXPECT_EQ(run.Session.RowText(1), " File: archive.zip");
}

// An entry of today's writers: a UTF-8 name and comment (bit 11), sizes from
// the Zip64 extra block with the ratio worked from them, and the extra line
// naming the block. Name length stays the stored field.
TEST(DetailScreen, Zip64SizesAndUtf8Texts) {
  CentralEntry entry = PlainEntry("\xE6\x97\xA5\xE6\x9C\xAC/caf\xC3\xA9.iso");  // 日本/café.iso
  entry.Flags = 0x0800;
  entry.Comment = "na\xC3\xAFve \xE2\x80\xAE!";  // "naïve", an RLO override, "!"
  // Both 32-bit fields hold the mark that the real size is in the Zip64 block.
  entry.CompressedSize = entry.UncompressedSize = 0xFFFFFFFF;
  // The block stores the uncompressed size first, the reverse of the order on the screen:
  // 2000000000 of 8000000000 bytes leaves 75% saved.
  entry.Extra = ExtraBlock(0x0001, testsupport::Zip64ExtraData({8000000000ULL, 2000000000ULL}));
  TerminalRun run(Program::Marlune, ArchiveBytes{DirectoryArchive({entry})});
  ASSERT_TRUE(run.OpenToSummary());
  ASSERT_TRUE(run.NextScreen(1, 1));
  // Lengths count stored bytes, not characters: the name's 11 characters are 16 bytes and the
  // comment's 8 are 11. The extra field is 4 + 16 bytes.
  EXPECT_EQ(Rows(run.Session, 12, 21),
            (std::vector<std::string>{
                Label("Compressed size  : 2000000000"),
                Label("Uncompressed size: 8000000000"),
                Label("Ratio            : 75%"),
                Label("Name length      : 16"),
                Label("Extra            : 20"),
                Label("Commentlen       : 11"),
                Label("FileName         : \u65E5\u672C/caf\u00E9.iso"),
                "          *Extra name       : Zip64, 16 bytes.",
                Label("File Comment     : na\u00EFve \uFFFD!"),
                Label("Attr             : A"),
            }));
  ASSERT_TRUE(run.FinishWith("No Errors", 1));
}

TEST(DetailScreen, EscAtADetailPauseEndsSilently) {
  TerminalRun run(Program::Marlune, ArchiveBytes{DirectoryArchive({PlainEntry("one"), PlainEntry("two")})});
  ASSERT_TRUE(run.OpenToSummary());
  ASSERT_TRUE(run.NextScreen(1, 2));
  const std::string before = run.Session.ScreenText();
  // Taken before the key is sent, so that everything beyond this position was written in answer to
  // Esc.
  const std::size_t bytesBefore = run.Session.RawOutput().size();
  run.Session.SendKeys("\x1b");
  EXPECT_EQ(run.Session.WaitForExit(), 0);
  EXPECT_EQ(run.Session.ScreenText(), before);
  // What follows the Esc is at most the terminal's restore: control sequences
  // (ESC [ parameters, final byte), no text.
  const std::string after = run.Session.RawOutput().substr(bytesBefore);
  // Each round steps over one control sequence: for ESC [ 0 m the position goes from 0 to 2, past
  // the parameter to 3, and past the final byte to 4. Plain text stops the loop early and a
  // sequence without a final byte overshoots by one, so the position equals the size only when
  // nothing but complete sequences was written.
  std::size_t at = 0;
  while (at < after.size() && after.compare(at, 2, "\x1b[") == 0) {
    at += 2;
    while (at < after.size() && (after[at] < 0x40 || after[at] > 0x7E)) ++at;
    ++at;
  }
  EXPECT_EQ(at, after.size()) << "written after Esc: " << after;
  EXPECT_EQ(run.Session.TerminalModes(), run.Session.InitialModes());
}

}  // namespace
}  // namespace marlunetest
