// Which names and comments the reader marks UTF-8, the texts it takes from
// Info-ZIP Unicode blocks, and where a UTF-8 text is cut: at 255 bytes in the
// entry, at 65 in the listing row, at 15 in the archive comment, each on a
// character boundary.
#include <string>
#include <vector>

#include "tests/zipdir/reader_fixture.h"
#include "zipdir/archive_comment.h"
#include "zipdir/central_directory.h"
#include "zipdir/listing_record.h"

namespace {

using readertest::ReaderTest;
using testsupport::CentralEntry;
using testsupport::DirectoryArchive;
using testsupport::EndFields;
using testsupport::ExtraBlock;
using testsupport::NamedEntry;
using testsupport::UnicodeBlock;
using zipdir::EntryRecord;

const std::string Cafe = "caf\xC3\xA9.txt";                 // "café.txt" in UTF-8
const std::string CafeCp437 = "caf\x82.txt";                 // the same in code page 437
const std::string Japanese = "\xE6\x97\xA5\xE6\x9C\xAC.txt";  // two CJK characters

constexpr uint16_t Dos = 0x0014, Unix = 0x031E, MacOs = 0x1314, Ntfs = 0x0A14;

class TextMarksTest : public ReaderTest {
 protected:
  // The first of two entries, read by the walk.
  EntryRecord ReadFirst(const CentralEntry& entry) {
    UseArchive(DirectoryArchive({entry, CentralEntry{}}));
    EntryRecord record;
    EXPECT_EQ(zipdir::OpenArchive(Opened), 0);
    EXPECT_EQ(zipdir::ReadNextEntry(Opened, record), 0);
    return record;
  }
};

TEST_F(TextMarksTest, NamesUnderEachMark) {
  struct Case {
    const char* Label;
    uint16_t MadeBy;
    uint16_t Flags;
    std::string Name;
    std::string Extra;
    std::string Shown;
    bool Utf8;
  };
  const std::string path = UnicodeBlock(0x7075, CafeCp437, Cafe);
  const std::vector<Case> cases = {
      {"bit 11", Dos, 0x0800, Cafe, "", Cafe, true},
      {"bit 11 on bytes that are not UTF-8", Dos, 0x0800, CafeCp437, "", CafeCp437, true},
      {"a Unicode Path block", Dos, 0, CafeCp437, path, Cafe, true},
      {"a Unicode Path block after another block", Ntfs, 0, CafeCp437,
       ExtraBlock(0x000A, std::string(32, '\0')) + path, Cafe, true},
      {"a Unicode Path block with a wrong CRC", Dos, 0, CafeCp437,
       UnicodeBlock(0x7075, CafeCp437, Cafe, 0x12345678), CafeCp437, false},
      {"a Unicode Path block of version 2", Dos, 0, CafeCp437,
       ExtraBlock(0x7075, "\2" + path.substr(5)), CafeCp437, false},
      {"a Unicode Path block of 4 bytes", Dos, 0, CafeCp437, ExtraBlock(0x7075, "\1abc"), CafeCp437, false},
      {"made on Unix", Unix, 0, Japanese, "", Japanese, true},
      {"made on macOS", MacOs, 0, Cafe, "", Cafe, true},
      {"made on Unix, not UTF-8", Unix, 0, CafeCp437, "", CafeCp437, false},
      {"made on Unix, ASCII", Unix, 0, "plain.txt", "", "plain.txt", false},
      {"made on DOS without a mark", Dos, 0, Cafe, "", Cafe, false},
      {"made on NTFS without a mark", Ntfs, 0, Japanese, "", Japanese, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    CentralEntry entry = NamedEntry(c.Name, c.Extra, "kept");
    entry.VersionMadeBy = c.MadeBy;
    entry.Flags = c.Flags;
    const EntryRecord record = ReadFirst(entry);
    EXPECT_EQ(record.Name.View(), c.Shown);
    EXPECT_EQ(record.NameIsUtf8, c.Utf8);
    EXPECT_EQ(record.Header.NameLength, c.Name.size());  // the stored field, whatever is shown
    EXPECT_EQ(record.CommentKept, 4);
    EXPECT_EQ(record.CommentIsUtf8, (c.Flags & 0x0800) != 0);
  }
}

// A UTF-8 name over 255 bytes is cut before the character the limit would
// split; a code page 437 name at 255 bytes. A Unix name whose 255th byte ends
// inside a character is still UTF-8 up to there.
TEST_F(TextMarksTest, LongNamesAreCutOnACharacterBoundary) {
  const std::string euro = "\xE2\x82\xAC";  // 3 bytes
  const std::string euros = [&] {
    std::string text;
    for (int k = 0; k < 100; ++k) text += euro;
    return text;
  }();  // 300 bytes; 255 = 85 characters exactly
  const std::string shifted = "x" + euros;  // the 255th byte is the 2nd of a character
  struct Case {
    const char* Label;
    uint16_t MadeBy;
    uint16_t Flags;
    std::string Name;
    std::string Extra;
    std::size_t Kept;
    bool Utf8;
  };
  const std::vector<Case> cases = {
      {"bit 11, on a boundary", Dos, 0x0800, euros, "", 255, true},
      {"bit 11, inside a character", Dos, 0x0800, shifted, "", 253, true},
      {"Unix, inside a character", Unix, 0, shifted, "", 253, true},
      {"code page 437", Dos, 0, shifted, "", 255, false},
      {"a Unicode Path block of 301 bytes", Dos, 0, "short",
       UnicodeBlock(0x7075, "short", "ab" + euros.substr(0, 299)), 254, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    CentralEntry entry = NamedEntry(c.Name, c.Extra);
    entry.VersionMadeBy = c.MadeBy;
    entry.Flags = c.Flags;
    const EntryRecord record = ReadFirst(entry);
    EXPECT_EQ(record.Name.View().size(), c.Kept);
    EXPECT_EQ(record.NameIsUtf8, c.Utf8);
    EXPECT_EQ(Opened.NextEntryPos,
              static_cast<int64_t>(46 + c.Name.size() + c.Extra.size()));  // past the whole entry
  }
}

TEST_F(TextMarksTest, CommentsUnderEachMark) {
  const std::string stored = "na\x8Fve";  // code page 437
  const std::string utf8 = "na\xC3\xAFve";
  struct Case {
    const char* Label;
    uint16_t Flags;
    std::string Extra;
    std::string Shown;
    bool Utf8;
  };
  const std::vector<Case> cases = {
      {"no mark", 0, "", stored, false},
      {"bit 11", 0x0800, "", stored, true},
      {"a Unicode Comment block", 0, UnicodeBlock(0x6375, stored, utf8), utf8, true},
      {"a Unicode Comment block with a wrong CRC", 0, UnicodeBlock(0x6375, stored, utf8, 1), stored, false},
      {"a Unicode Path block is not a comment's", 0, UnicodeBlock(0x7075, stored, utf8), stored, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    CentralEntry entry = NamedEntry("n", c.Extra, stored);
    entry.Flags = c.Flags;
    entry.VersionMadeBy = Dos;
    const EntryRecord record = ReadFirst(entry);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.Comment.data()), record.CommentKept), c.Shown);
    EXPECT_EQ(record.CommentIsUtf8, c.Utf8);
    EXPECT_EQ(record.Header.CommentLength, stored.size());
  }
}

// A comment is UTF-8 by its marks alone: a Unix or macOS writer's unmarked
// comment stays code page 437 whatever its bytes, where its name would not; a
// UTF-8 comment cut at 255 bytes loses the character the cut splits.
TEST_F(TextMarksTest, CommentsAreUtf8ByTheirMarksAlone) {
  const std::string euros = [] {
    std::string text = "x";
    for (int k = 0; k < 100; ++k) text += "\xE2\x82\xAC";
    return text;
  }();  // 301 bytes; the 255th is the 2nd of a character
  struct Case {
    const char* Label;
    uint16_t MadeBy;
    uint16_t Flags;
    std::string Comment;
    std::size_t Kept;
    bool Utf8;
  };
  const std::vector<Case> cases = {
      {"made on Unix", Unix, 0, Japanese, Japanese.size(), false},
      {"made on macOS", MacOs, 0, Cafe, Cafe.size(), false},
      {"made on Unix, bit 11", Unix, 0x0800, Japanese, Japanese.size(), true},
      {"made on Unix, not UTF-8", Unix, 0, CafeCp437, CafeCp437.size(), false},
      {"made on Unix, ASCII", Unix, 0, "plain", 5, false},
      {"made on NTFS without a mark", Ntfs, 0, Japanese, Japanese.size(), false},
      {"bit 11, cut inside a character", Dos, 0x0800, euros, 253, true},
      {"Unix, cut inside a character", Unix, 0, euros, 255, false},
      {"code page 437, cut", Dos, 0, euros, 255, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    CentralEntry entry = NamedEntry("n", "", c.Comment);
    entry.VersionMadeBy = c.MadeBy;
    entry.Flags = c.Flags;
    const EntryRecord record = ReadFirst(entry);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.Comment.data()), record.CommentKept),
              c.Comment.substr(0, c.Kept));
    EXPECT_EQ(record.CommentIsUtf8, c.Utf8);
    EXPECT_EQ(record.Header.CommentLength, c.Comment.size());
  }
}

// The whole stored bytes of the entry read last: the name, every block of the
// extra field and the whole comment, past the 255 bytes the entry keeps.
TEST_F(TextMarksTest, LastEntryHoldsTheWholeStoredTexts) {
  const std::string name(300, 'n');
  const std::string extra = ExtraBlock(0x000A, std::string(32, 'a')) + UnicodeBlock(0x7075, "x", Cafe) +
                            ExtraBlock(0x5455, "\x03" + std::string(4, 't'));
  const std::string comment(400, 'c');
  const EntryRecord record = ReadFirst(NamedEntry(name, extra, comment));
  EXPECT_EQ(record.Name.Length, 255);
  EXPECT_EQ(record.CommentKept, 255);
  const zipdir::CentralEntry& bytes = Opened.LastEntry();
  EXPECT_EQ(bytes.StoredName, name);
  EXPECT_EQ(bytes.ExtraField, extra);
  EXPECT_EQ(bytes.StoredComment, comment);
  // The next entry has none of them.
  EntryRecord next;
  ASSERT_EQ(zipdir::ReadNextEntry(Opened, next), 0);
  EXPECT_EQ(bytes.StoredName, "");
  EXPECT_EQ(bytes.ExtraField, "");
  EXPECT_EQ(bytes.StoredComment, "");
}

// The listing row holds 65 bytes of the name: a UTF-8 name is cut before a
// character the limit would split, a code page 437 name at 65 bytes.
TEST(ListingNameTest, CutAt65BytesOnACharacterBoundary) {
  std::string wide;
  for (int k = 0; k < 30; ++k) wide += "\xE6\x97\xA5";  // 90 bytes; 65 lies inside the 22nd
  struct Case {
    std::string Name;
    bool Utf8;
    std::size_t Kept;
  };
  const std::vector<Case> cases = {
      {wide, true, 63},
      {wide, false, 65},
      {"x" + wide, true, 64},
      {"xx" + wide, true, 65},
      {wide.substr(0, 63), true, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name.size());
    zipdir::EntryRecord entry;
    entry.Name.Assign(c.Name);
    entry.NameIsUtf8 = c.Utf8;
    zipdir::ListingRecord row;
    zipdir::MakeListingRecord(entry, row);
    EXPECT_EQ(row.Name.View(), c.Name.substr(0, c.Kept));
    EXPECT_EQ(row.NameIsUtf8, c.Utf8);
  }
}

// The archive comment has no mark: the 15 bytes read are UTF-8 when they are
// valid UTF-8 with a byte above 127, leaving out a character the limit cuts.
TEST_F(TextMarksTest, ArchiveCommentIsUtf8ByItsBytes) {
  struct Case {
    const char* Label;
    std::string Comment;
    uint16_t Shown;
    bool Utf8;
  };
  const std::vector<Case> cases = {
      {"ASCII", "made by zip", 11, false},
      {"UTF-8", "caf\xC3\xA9", 5, true},
      {"UTF-8 cut by the limit", "0123456789abc\xE2\x82\xAC and more", 13, true},
      {"UTF-8 ending at the limit", "0123456789ab\xE2\x82\xAC and more", 15, true},
      {"code page 437", "caf\x82", 4, false},
      {"code page 437 cut by the limit", "0123456789abcd\x82\x82", 15, false},
      {"a lead byte at the end of a short comment", "abc\xE2\x82", 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    EndFields end;
    end.Comment = c.Comment;
    UseArchive(DirectoryArchive({}, "", end));
    ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
    std::unique_ptr<uint8_t[]> buffer;
    uint16_t length = 0;
    zipdir::ReadArchiveComment(Opened, buffer, length);
    const zipdir::ArchiveCommentText text = zipdir::MarkArchiveComment(Opened, buffer.get(), length);
    EXPECT_EQ(text.Length, c.Shown);
    EXPECT_EQ(text.IsUtf8, c.Utf8);
  }
}

}  // namespace
