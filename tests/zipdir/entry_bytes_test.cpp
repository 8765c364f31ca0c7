// Beside the stored bytes of the entry read last: the whole UTF-8 texts of the
// Unicode blocks that stand for its name and comment; and the whole archive
// comment.
#include <string>
#include <vector>

#include "tests/zipdir/reader_fixture.h"
#include "zipdir/archive_comment.h"
#include "zipdir/central_directory.h"

namespace {

using readertest::ReaderTest;
using testsupport::DirectoryArchive;
using testsupport::EndFields;
using testsupport::ExtraBlock;
using testsupport::NamedEntry;
using testsupport::UnicodeBlock;

using EntryBytesTest = ReaderTest;

TEST_F(EntryBytesTest, WholeUnicodeTexts) {
  const std::string stored(300, 'n');
  const std::string comment(400, 'c');
  const std::string unicodeName = "\xE6\x97\xA5" + std::string(299, 'u');
  const std::string unicodeComment = std::string(299, 'v') + "\xE2\x9C\x93";
  const std::string extra = ExtraBlock(0x5455, "\x01" "abcd") + UnicodeBlock(0x7075, stored, unicodeName) +
                            UnicodeBlock(0x6375, comment, unicodeComment);
  // The second entry's blocks do not stand for its texts: their CRC-32 is another's.
  const std::string other = UnicodeBlock(0x7075, "x", "y") + UnicodeBlock(0x6375, "x", "y");
  UseArchive(DirectoryArchive({NamedEntry(stored, extra, comment), NamedEntry("plain.txt", other, "note")}));
  ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
  zipdir::EntryRecord record;

  ASSERT_EQ(zipdir::ReadNextEntry(Opened, record), 0);
  const zipdir::CentralEntry& bytes = Opened.LastEntry();
  ASSERT_TRUE(bytes.UnicodeName && bytes.UnicodeComment);
  EXPECT_EQ(*bytes.UnicodeName, unicodeName);
  EXPECT_EQ(*bytes.UnicodeComment, unicodeComment);
  EXPECT_EQ(record.Name.View(), unicodeName.substr(0, 255));  // the record keeps 255 bytes
  EXPECT_EQ(bytes.StoredName, stored);
  EXPECT_EQ(bytes.ShownName(), unicodeName);

  ASSERT_EQ(zipdir::ReadNextEntry(Opened, record), 0);
  EXPECT_EQ(&Opened.LastEntry(), &bytes);  // one entry, read anew
  EXPECT_FALSE(bytes.UnicodeName);
  EXPECT_FALSE(bytes.UnicodeComment);
  EXPECT_EQ(bytes.StoredName, "plain.txt");
}

TEST_F(EntryBytesTest, WholeArchiveComment) {
  EndFields end;
  end.Comment = std::string(1000, 'x') + "\xE2\x9C\x93";
  UseArchive(DirectoryArchive({NamedEntry("a.txt")}, "", end));
  ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
  std::vector<uint8_t> comment;
  zipdir::ReadWholeArchiveComment(Opened, comment);
  EXPECT_EQ(std::string(comment.begin(), comment.end()), end.Comment);

  // A comment the file holds only part of: the bytes there are.
  end.Comment = "short";
  end.DeclaredCommentLength = 20;
  UseArchive(DirectoryArchive({NamedEntry("a.txt")}, "", end));
  ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
  zipdir::ReadWholeArchiveComment(Opened, comment);
  EXPECT_EQ(std::string(comment.begin(), comment.end()), "short");
}

}  // namespace
