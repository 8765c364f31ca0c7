// Whole runs of the detail viewer: long directories, piped runs, archives of
// real ZIP writers, and the archive left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/marlune/marlune_run.h"
#include "tests/support/zip_fixture.h"

namespace marlunetest {
namespace {

using testsupport::CentralEntry;
using testsupport::DirectoryArchive;
using testsupport::ReadWholeFile;

// Each search restarts one byte past the last hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Numbers start at 1, like the viewer's File Number lines, so file7.txt belongs to screen 7. A
// count of 0 gives an empty directory.
std::vector<CentralEntry> NumberedEntries(int count) {
  std::vector<CentralEntry> entries;
  for (int i = 1; i <= count; ++i) entries.push_back(PlainEntry("file" + std::to_string(i) + ".txt"));
  return entries;
}

// Beyond 255 entries the walk still covers every one of them.
TEST(Walk, ThreeHundredEntriesInFull) {
  testsupport::TempFile file(DirectoryArchive(NumberedEntries(300)));
  // After the keys for banner, name and summary comes one blank for each entry's pause. The number
  // of blanks has to follow the number of entries, or the input ends before the walk does.
  const PipedResult result = RunPiped(file.Directory, KeysPastSummary() + std::string(300, ' '));
  // A completed walk is expected to end with 1, not 0. The terminal runs below pair the same
  // status with "No Errors".
  ASSERT_EQ(result.ExitStatus, 1) << result.Errors;
  std::size_t last = 0;
  for (int i = 1; i <= 300; ++i) {
    // The text on both sides pins the number, so the line for entry 1 does not match entry 11 or
    // 100.
    const std::string line = "           File Number: " + std::to_string(i) + " of 300\r\n";
    const std::size_t at = result.Output.find(line);
    // This has to stop the test: npos is the largest size_t, so a missing line would pass the
    // order check below.
    ASSERT_NE(at, std::string::npos) << "entry " << i;
    EXPECT_GT(at, last) << "entry " << i;
    last = at;
    EXPECT_EQ(CountOf(result.Output, "FileName         : file" + std::to_string(i) + ".txt\r\n"), 1u);
  }
  // 300 entry pauses plus the banner's and the summary's make 302.
  EXPECT_EQ(CountOf(result.Output, "Press any key to continue Esc to stop."), 302u);
  const std::string tail = "No Errors\r\n";
  // With output shorter than the tail, the unsigned subtraction below would wrap and substr would
  // throw.
  ASSERT_GE(result.Output.size(), tail.size());
  EXPECT_EQ(result.Output.substr(result.Output.size() - tail.size()), tail);
  EXPECT_EQ(result.Errors, "");
}

TEST(Walk, TwoHundredFiftySixEntries) {
  // 256 entries: an 8-bit count would read 0 and walk nothing.
  testsupport::TempFile file(DirectoryArchive(NumberedEntries(256)));
  const PipedResult result = RunPiped(file.Directory, KeysPastSummary() + std::string(256, ' '));
  ASSERT_EQ(result.ExitStatus, 1) << result.Errors;
  EXPECT_NE(result.Output.find("File Number: 256 of 256\r\n"), std::string::npos);
  // The count finds a skipped or repeated screen, which the last line alone would not show.
  EXPECT_EQ(CountOf(result.Output, "           File Number: "), 256u);
}

TEST(Walk, PipedRunYieldsPlainText) {
  // The explicit length covers "smile", the byte 0x01 and ".txt": 5 + 1 + 4 = 10. The control byte
  // is expected back as the glyph U+263A.
  CentralEntry entry = PlainEntry(std::string("smile\x01.txt", 10));
  entry.Extra = testsupport::ExtraBlock(9, std::string(20, 'x'));
  entry.Comment = "entry note";
  testsupport::EndFields end;
  // Only the first 15 bytes, "archive comment", are expected in the output below.
  end.Comment = "archive comment, longer than fifteen";
  testsupport::TempFile file(DirectoryArchive({entry}, "", end));
  // Banner pause, name, "y" at the question, summary pause, one entry's pause.
  const PipedResult result = RunPiped(file.Directory, " archive.zip\ny  ");
  ASSERT_EQ(result.ExitStatus, 1) << result.Errors;
  const std::string& out = result.Output;
  // Without a terminal, no escape sequence may reach the output, neither colours nor cursor moves.
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  for (std::size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at + 1)) {
    // Guards the look at the byte before: a line feed at byte 0 has none.
    ASSERT_GT(at, 0u);
    EXPECT_EQ(out[at - 1], '\r') << "a line end at byte " << at;
  }
  // Each block is searched for as one string, so its lines must follow one another with nothing
  // between them. The order of the three blocks is not checked.
  for (const std::string line : {
           "This file has a comment!  View the zipfile comment Y/N?Y\r\n"
           "archive comment\r\n"
           "-------------- End of comment --------------------\r\n",
           " File: archive.zip\r\n"
           "           File Number: 1 of 1\r\n"
           "------------------------------------------------------\r\n"
           "           Signature        : 02014B50\r\n",
           "           FileName         : smile\u263A.txt\r\n"
           "          *Extra name       : OS/2, 20 bytes.\r\n"
           "           File Comment     : entry note\r\n"
           "           Attr             : A\r\n"
           "------------------------------------------------------\r\n"
           "Press any key to continue Esc to stop.\r\n"
           "No Errors\r\n",
       }) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
  }
}

TEST(Walk, ArchiveAndItsFolderAreLeftAsTheyWere) {
  CentralEntry entry = PlainEntry("kept.txt");
  testsupport::EndFields end;
  end.Comment = "a comment";
  // The same entry twice gives two screens, 1 of 2 and 2 of 2, for the NextScreen calls below.
  const std::string bytes = DirectoryArchive({entry, entry}, "local data", end);
  TerminalRun run(Program::Marlune, ArchiveBytes{bytes});
  // Taken before the archive's name is typed, so the program has not yet been told which file to
  // open.
  struct stat before {};
  ASSERT_EQ(stat(run.File->Path.c_str(), &before), 0);

  ASSERT_TRUE(run.OpenToSummary());
  // The archive has a comment, so OpenToSummary returns at the Y/N question. It must be answered
  // before NextScreen sends its blank, which would otherwise go to the question.
  run.Session.SendKeys("y");
  ASSERT_TRUE(run.Session.WaitForText(PausePrompt));
  ASSERT_TRUE(run.NextScreen(1, 2));
  ASSERT_TRUE(run.NextScreen(2, 2));
  ASSERT_TRUE(run.FinishWith("No Errors", 1));
  // Checked after the exit: the program has to give the terminal back in the modes it found.
  EXPECT_EQ(run.Session.TerminalModes(), run.Session.InitialModes());

  struct stat after {};
  ASSERT_EQ(stat(run.File->Path.c_str(), &after), 0);
  EXPECT_EQ(ReadWholeFile(run.File->Path), bytes);
  // The byte comparison finds changed content; the time, to the nanosecond, also finds a rewrite
  // with the same bytes.
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mode, before.st_mode);
  // Nothing else was written beside it.
  const int status = std::system(("test \"$(ls -A '" + run.File->Directory + "')\" = archive.zip").c_str());
  EXPECT_EQ(status, 0);
}

// Archives of real writers, made at test time; the values expected on each
// screen come from Python's zipfile reading the same archive.
struct PeerEntry {
  // The fields stand in the order in which the Python script prints them and the extraction loop
  // reads them; a change to one needs the same change in the others.
  std::string Name;
  unsigned HostByte, Version, Flags, Method, Time, Date, Crc, Compressed, Uncompressed;
  unsigned NameLength, ExtraLength, CommentLength, Attr;
};

std::vector<PeerEntry> ReadWithZipfile(const std::string& directory, const std::string& archive) {
  const std::string script = directory + "/peer.py";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before python3 starts. The script packs date_time back into words: 1993-03-14 17:45:30 gives
  // date 13 * 512 + 3 * 32 + 14 = 6766 and time 17 * 2048 + 45 * 32 + 15 = 36271, the seconds
  // being halved.
  std::ofstream(script) << R"(import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        raw = i.orig_filename.encode('cp437' if not i.flag_bits & 0x800 else 'utf-8')
        # The time and date words as stored, from the date_time tuple.
        y, mo, d, h, mi, s = i.date_time
        date = ((y - 1980) << 9) | (mo << 5) | d
        time = (h << 11) | (mi << 5) | (s // 2)
        print(raw.decode('latin-1'), i.reserved, i.extract_version, i.flag_bits, i.compress_type,
              time, date, i.CRC, i.compress_size, i.file_size, len(raw), len(i.extra),
              len(i.comment), i.external_attr & 0xFF)
)";
  const std::string listing = directory + "/peer.txt";
  const std::string command = "python3 '" + script + "' '" + archive + "' > '" + listing + "'";
  // A failed script gives an empty list, which the caller rejects, so its comparison loop cannot
  // pass by running zero times.
  if (std::system(command.c_str()) != 0) return {};
  std::vector<PeerEntry> entries;
  std::istringstream lines(ReadWholeFile(listing));
  PeerEntry e;
  // Fields are split at white space, so entry names in these archives must contain none. An entry
  // is kept only when all its fields were read.
  while (lines >> e.Name >> e.HostByte >> e.Version >> e.Flags >> e.Method >> e.Time >> e.Date >>
         e.Crc >> e.Compressed >> e.Uncompressed >> e.NameLength >> e.ExtraLength >>
         e.CommentLength >> e.Attr) {
    entries.push_back(e);
  }
  return entries;
}

std::string Hex8(unsigned value) {
  // Eight hex digits and the closing null; a CRC of 0 becomes "00000000".
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// Makes an archive with makeCommand in a scratch directory, reads it with zipfile, then walks
// marlune over the same bytes and compares screen by screen. The ASSERT macros return from this
// function only, so a test should do nothing after calling it that relies on its success.
void ExpectScreensMatchPeer(const std::string& makeCommand, const std::string& archiveName) {
  testsupport::TempFile work("", "unused");
  ASSERT_EQ(std::system(("cd '" + work.Directory + "' && " + makeCommand).c_str()), 0);
  const std::string archive = work.Directory + "/" + archiveName;
  const std::vector<PeerEntry> peer = ReadWithZipfile(work.Directory, archive);
  ASSERT_FALSE(peer.empty());

  // The viewer gets a copy in a directory of its own, apart from the script and the listing.
  TerminalRun run(Program::Marlune, ArchiveBytes{ReadWholeFile(archive)});
  ASSERT_TRUE(run.OpenToSummary());
  // The question appears for an archive with a comment. Declining it leads to the same pause as an
  // archive without one, where NextScreen can take over.
  if (run.Session.ScreenText().find("Y/N?") != std::string::npos) {
    run.Session.SendKeys("n");
    ASSERT_TRUE(run.Session.WaitForText(PausePrompt));
  }
  const auto total = static_cast<uint32_t>(peer.size());
  for (uint32_t i = 0; i < total; ++i) {
    const PeerEntry& e = peer[i];
    SCOPED_TRACE(e.Name);
    // Screens count from 1, the vector from 0. NextScreen also waits for the entry's pause, so the
    // rows read below are fully drawn.
    ASSERT_TRUE(run.NextScreen(i + 1, total));
    const std::string l = "           ";
    EXPECT_EQ(run.Session.RowText(4), l + "Signature        : 02014B50");
    // The version is stored as tens and units: 20 reads "2.0".
    EXPECT_EQ(run.Session.RowText(6), l + "Pkware version   : " + std::to_string(e.Version / 10) + "." +
                                          std::to_string(e.Version % 10));
    EXPECT_EQ(run.Session.RowText(9), l + "Time             : " + std::to_string(e.Time));
    EXPECT_EQ(run.Session.RowText(10), l + "Date             : " + std::to_string(e.Date));
    EXPECT_EQ(run.Session.RowText(11), l + "CRC 32           : " + Hex8(e.Crc));
    EXPECT_EQ(run.Session.RowText(12), l + "Compressed size  : " + std::to_string(e.Compressed));
    EXPECT_EQ(run.Session.RowText(13), l + "Uncompressed size: " + std::to_string(e.Uncompressed));
    EXPECT_EQ(run.Session.RowText(15), l + "Name length      : " + std::to_string(e.NameLength));
    EXPECT_EQ(run.Session.RowText(16), l + "Extra            : " + std::to_string(e.ExtraLength));
    EXPECT_EQ(run.Session.RowText(17), l + "Commentlen       : " + std::to_string(e.CommentLength));
    EXPECT_EQ(run.Session.RowText(18), l + "FileName         : " + e.Name);
    if (e.HostByte == 0) {
      EXPECT_EQ(run.Session.RowText(5), l + "Operating system : MS-DOS or OS/2 ( F.A.T. file system )");
    }
    // The makers may use only methods 8 and 0; another one makes the expected text "?".
    EXPECT_EQ(run.Session.RowText(8), l + "Compression      : " +
                                          (e.Method == 8 ? "deflated" : e.Method == 0 ? "stored" : "?"));
    // An empty file or a directory has no size to divide by, and the viewer is expected to show 0
    // there. Other ratios are not compared.
    if (e.Uncompressed == 0) {
      EXPECT_EQ(run.Session.RowText(14), l + "Ratio            :  0%");
    }
  }
  ASSERT_TRUE(run.FinishWith("No Errors", 1));
}

// Covers a directory entry, an empty file and a text long enough to deflate. The last two zip
// calls read the entry's comment and the archive's comment from standard input.
TEST(Walk, ArchiveOfInfoZip) {
  ExpectScreensMatchPeer(
      "mkdir docs && printf 'Hello.\\r\\n' > readme.txt && "
      "for i in $(seq 1 100); do echo \"line $i\"; done > docs/notes.txt && : > empty.txt && "
      "zip -q real.zip readme.txt docs docs/notes.txt empty.txt && "
      "printf 'note' | zip -q -c real.zip readme.txt >/dev/null && "
      "printf 'Sample' | zip -q -z real.zip >/dev/null",
      "real.zip");
}

// One stored entry and one deflated entry of 256 * 16 = 4096 bytes, with fixed dates. Their
// seconds are even, as the stored time counts in steps of two.
TEST(Walk, ArchiveOfPythonZipfile) {
  ExpectScreensMatchPeer(
      "python3 -c \"import zipfile\n"
      "with zipfile.ZipFile('real.zip', 'w') as z:\n"
      "    z.writestr(zipfile.ZipInfo('stored.txt', (1993, 3, 14, 17, 45, 30)), b'stored\\n')\n"
      "    i = zipfile.ZipInfo('packed/data.bin', (2024, 1, 2, 3, 4, 6))\n"
      "    i.compress_type = zipfile.ZIP_DEFLATED\n"
      "    i.comment = b'an entry comment'\n"
      "    z.writestr(i, bytes(range(256)) * 16)\n"
      "    z.comment = b'a comment longer than fifteen bytes'\n"
      "\"",
      "real.zip");
}

}  // namespace
}  // namespace marlunetest
