// The current entry's whole name, extra field and comment, as the walk read
// them, beside the 255 bytes EntryRecord keeps; and the whole archive comment.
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

TEST_F(EntryBytesTest, WholeTextsOfEachEntry) {
  const std::string longName = std::string(300, 'n');
  const std::string longComment = std::string(400, 'c');
  const std::string unicodeName = "\xE6\x97\xA5" + std::string(299, 'u');
  const std::string extra = ExtraBlock(0x5455, "\x01" "abcd") + UnicodeBlock(0x7075, longName, unicodeName);
  auto plain = NamedEntry("plain.txt", "", "note");
  plain.Flags = 0x0800;
  UseArchive(DirectoryArchive({NamedEntry(longName, extra, longComment), plain, NamedEntry("")}));
  ASSERT_EQ(zipdir::OpenArchive(), 0);
  zipdir::EntryRecord record;

  ASSERT_EQ(zipdir::ReadNextEntry(record), 0);
  const zipdir::EntryBytes& bytes = zipdir::CurrentEntryBytes();
  EXPECT_EQ(bytes.StoredName, longName);
  EXPECT_EQ(bytes.Name, unicodeName);
  EXPECT_TRUE(bytes.NameFromUnicodePath);
  EXPECT_EQ(record.Name.View(), unicodeName.substr(0, 255));  // the record keeps 255 bytes
  EXPECT_EQ(bytes.Extra, extra);
  EXPECT_EQ(bytes.StoredComment, longComment);
  EXPECT_EQ(bytes.Comment, longComment);

  ASSERT_EQ(zipdir::ReadNextEntry(record), 0);
  EXPECT_EQ(bytes.StoredName, "plain.txt");
  EXPECT_EQ(bytes.Name, "plain.txt");
  EXPECT_FALSE(bytes.NameFromUnicodePath);
  EXPECT_EQ(bytes.Extra, "");  // nothing of the entry before is left
  EXPECT_EQ(bytes.Comment, "note");

  ASSERT_EQ(zipdir::ReadNextEntry(record), 0);
  EXPECT_EQ(bytes.Name, "");
  EXPECT_EQ(bytes.Comment, "");
}

TEST_F(EntryBytesTest, WholeArchiveComment) {
  EndFields end;
  end.Comment = std::string(1000, 'x') + "\xE2\x9C\x93";
  UseArchive(DirectoryArchive({NamedEntry("a.txt")}, "", end));
  ASSERT_EQ(zipdir::OpenArchive(), 0);
  std::vector<uint8_t> comment;
  zipdir::ReadWholeArchiveComment(comment);
  EXPECT_EQ(std::string(comment.begin(), comment.end()), end.Comment);

  // A comment the file holds only part of: the bytes there are.
  end.Comment = "short";
  end.DeclaredCommentLength = 20;
  UseArchive(DirectoryArchive({NamedEntry("a.txt")}, "", end));
  ASSERT_EQ(zipdir::OpenArchive(), 0);
  zipdir::ReadWholeArchiveComment(comment);
  EXPECT_EQ(std::string(comment.begin(), comment.end()), "short");
}

}  // namespace
