// Names and comments from an archive as the viewers show them, in a terminal
// read back through libvterm and piped: every byte of a name that is not
// marked as UTF-8 as its code page 437 glyph, none acting; names marked as
// UTF-8 as their characters, wide ones in two cells, marks joined, and the
// characters that act or disguise as U+FFFD.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/code_page_437.h"
#include "tests/support/viewer_run.h"
#include "tests/support/zip_fixture.h"

namespace viewertest {
namespace {

using testsupport::CentralEntry;
using testsupport::DirectoryArchive;
using testsupport::TempFile;

constexpr uint16_t MadeOnDos = 0x0014;

struct ShownName {
  std::string Label;
  std::string Bytes;      // the name as stored, also stored as the entry's comment
  uint16_t Flags;         // 0x0800: the name and comment are UTF-8
  std::string Shown;      // the characters shown, in UTF-8
  std::string InListing;  // columns 1 to 13 of the listing's row, where the method begins at 14
};

std::string Glyphs(const std::string& bytes) {
  std::string shown;
  for (char byte : bytes) shown += console::GlyphUtf8(static_cast<uint8_t>(byte));
  return shown;
}

// Every byte 0 to 255, twelve to a name, shown as its glyph.
std::vector<ShownName> EveryByteAsCodePage437() {
  std::vector<ShownName> names;
  for (int first = 0; first < 256; first += 12) {
    std::string bytes;
    for (int byte = first; byte < first + 12 && byte < 256; ++byte) bytes += static_cast<char>(byte);
    const std::string shown = Glyphs(bytes);
    names.push_back(
        {"bytes from " + std::to_string(first), bytes, 0, shown, shown + std::string(13 - bytes.size(), ' ')});
  }
  return names;
}

std::vector<CentralEntry> EntriesOf(const std::vector<ShownName>& names) {
  std::vector<CentralEntry> entries;
  for (const ShownName& name : names) {
    CentralEntry entry;
    entry.VersionMadeBy = MadeOnDos;
    entry.Flags = name.Flags;
    entry.Name = name.Bytes;
    entry.Comment = name.Bytes;
    entries.push_back(entry);
  }
  return entries;
}

// The cells first to last of row, as they read (a wide character once).
std::string Columns(const testsupport::TerminalSession& session, int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column) {
    const testsupport::CellView cell = session.Cell(row, column);
    if (!cell.RightHalf) text += cell.Glyph;
  }
  return text;
}

// No byte below 32 but the CR LF of line ends, and no DEL.
bool OnlyLineEndsAct(const std::string& output) {
  for (std::size_t at = 0; at < output.size(); ++at) {
    const auto byte = static_cast<unsigned char>(output[at]);
    if (byte == '\r' && at + 1 < output.size() && output[at + 1] == '\n') {
      ++at;
    } else if (byte < 32 || byte == 127) {
      return false;
    }
  }
  return true;
}

const std::string NameLabel = "           FileName         : ";
const std::string CommentLabel = "           File Comment     : ";

void ExpectListingShows(const std::vector<ShownName>& names) {
  TempFile file(DirectoryArchive(EntriesOf(names)));
  const int rows = static_cast<int>(names.size()) + 30;
  TerminalRun run(Program::Velnor, file.Directory, rows);
  ASSERT_TRUE(run.AtSummaryPause());
  run.Session.SendKeys(" ");
  ASSERT_TRUE(run.EndsWith("End of demo.. no errors", 0));
  int first = 1;
  while (first <= rows && run.Session.RowText(first).rfind("------------ ---", 0) != 0) ++first;
  ASSERT_LE(first, rows) << run.Session.ScreenText();
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(Columns(run.Session, first + 1 + static_cast<int>(i), 1, 13), names[i].InListing) << names[i].Label;
  }

  const PipedResult piped = RunPiped(Program::Velnor, file.Directory, KeysPastSummary());
  EXPECT_EQ(piped.ExitStatus, 0);
  EXPECT_TRUE(OnlyLineEndsAct(piped.Output));
  for (const ShownName& name : names) {
    EXPECT_NE(piped.Output.find("\r\n" + name.InListing), std::string::npos) << name.Label;
  }
}

void ExpectDetailScreensShow(const std::vector<ShownName>& names) {
  TempFile file(DirectoryArchive(EntriesOf(names)));
  TerminalRun run(Program::Marlune, file.Directory);
  ASSERT_TRUE(run.AtSummaryPause());
  const std::string total = " of " + std::to_string(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].Label);
    run.Session.SendKeys(" ");
    ASSERT_TRUE(run.Session.WaitForText("File Number: " + std::to_string(i + 1) + total));
    ASSERT_TRUE(run.Session.WaitForText(PausePrompt));
    run.Session.Settle(30);
    EXPECT_EQ(run.Session.RowText(18), NameLabel + names[i].Shown);
    EXPECT_EQ(run.Session.RowText(19), CommentLabel + names[i].Shown);
  }

  const PipedResult piped = RunPiped(Program::Marlune, file.Directory, KeysPastSummary() + std::string(names.size(), ' '));
  EXPECT_TRUE(OnlyLineEndsAct(piped.Output));
  for (const ShownName& name : names) {
    EXPECT_NE(piped.Output.find(NameLabel + name.Shown + "\r\n"), std::string::npos) << name.Label;
    EXPECT_NE(piped.Output.find(CommentLabel + name.Shown + "\r\n"), std::string::npos) << name.Label;
  }
}

// Names under general-purpose bit 11: the listing's method, written from column
// 14, cuts a wide character in columns 13 and 14, whose left half is blanked.
std::vector<ShownName> Utf8Names() {
  const uint16_t utf8 = 0x0800;
  return {
      {"Latin letters", "caf\xc3\xa9.txt", utf8, "caf\xc3\xa9.txt", "caf\xc3\xa9.txt     "},
      {"CJK, wide and cut at column 13",
       "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88.txt", utf8,
       "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88.txt",
       "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9 "},
      {"combining marks", "e\xcc\x81\xcc\x88.txt", utf8, "e\xcc\x81\xcc\x88.txt", "e\xcc\x81\xcc\x88.txt        "},
      {"an emoji", "\xf0\x9f\x98\x80.txt", utf8, "\xf0\x9f\x98\x80.txt", "\xf0\x9f\x98\x80.txt       "},
      {"a BiDi override", "\xe2\x80\xaetxt.exe", utf8, "\xef\xbf\xbdtxt.exe", "\xef\xbf\xbdtxt.exe     "},
      {"a zero-width space and a BOM",
       "a\xe2\x80\x8b"
       "b\xef\xbb\xbf",
       utf8,
       "a\xef\xbf\xbd"
       "b\xef\xbf\xbd",
       "a\xef\xbf\xbd"
       "b\xef\xbf\xbd         "},
      {"a C1 control and DEL",
       "a\xc2\x9b"
       "2J\x7f",
       utf8,
       "a\xef\xbf\xbd"
       "2J\xef\xbf\xbd",
       "a\xef\xbf\xbd"
       "2J\xef\xbf\xbd        "},
      {"invalid sequences and C0 bytes", "\xff\xfe\xc3(\x1b[2J\r", utf8,
       Glyphs("\xff\xfe\xc3(\x1b") + "[2J" + Glyphs("\r"), Glyphs("\xff\xfe\xc3(\x1b") + "[2J" + Glyphs("\r") + "    "},
  };
}

TEST(ShownText, NamesMarkedAsUtf8InTheListing) { ExpectListingShows(Utf8Names()); }

TEST(ShownText, NamesMarkedAsUtf8OnTheDetailScreens) { ExpectDetailScreensShow(Utf8Names()); }

TEST(ShownText, EveryByteOfANameAsCodePage437InTheListing) { ExpectListingShows(EveryByteAsCodePage437()); }

TEST(ShownText, EveryByteOfANameAsCodePage437OnTheDetailScreens) { ExpectDetailScreensShow(EveryByteAsCodePage437()); }

}  // namespace
}  // namespace viewertest
