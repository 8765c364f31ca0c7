// The beginning of the archive comment, read from right after the end record.
#include "zipdir/archive_comment.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/zipdir/reader_fixture.h"
#include "zipdir/central_directory.h"

namespace {

using readertest::ReaderTest;
using testsupport::CentralEntry;
using testsupport::DirectoryArchive;
using testsupport::EndFields;
using testsupport::NamedEntry;
using zipdir::ReadArchiveComment;

struct CommentCase {
  std::string Name;
  std::string Contents;
  std::string Expected;  // the bytes returned; empty for length 0
};

void PrintTo(const CommentCase& c, std::ostream* out) { *out << c.Name; }

std::string Archive(const std::string& comment, int32_t declared = -1, const std::string& prefix = "") {
  EndFields end;
  end.Comment = comment;
  end.DeclaredCommentLength = declared;
  return DirectoryArchive({NamedEntry("a"), NamedEntry("b")}, prefix, end);
}

std::vector<CommentCase> CommentCases() {
  const std::string long_comment = "0123456789abcdefghij" + std::string(180, '.');
  std::vector<CommentCase> cases = {
      {"TenBytes", Archive("ten bytes!"), "ten bytes!"},
      {"FifteenBytes", Archive("fifteen bytes.."), "fifteen bytes.."},
      {"TwoHundredBytes", Archive(long_comment), long_comment.substr(0, 15)},
      {"OneByte", Archive("x"), "x"},
      {"CommentOfBinaryBytes", Archive(std::string("\0\1\x1B[2J\xFF", 7)), std::string("\0\1\x1B[2J\xFF", 7)},
      {"LengthClaimsMoreThanThereIsWithFewerThan15", Archive("only 9 b", 100), ""},
      {"LengthClaimsMoreThanThereIsWith15Present", Archive("twenty bytes present", 100),
       "twenty bytes pr"},
      {"LengthClaims12With8Present", Archive("8 bytes.", 12), ""},
      {"LengthZero", Archive("", 0), ""},
      {"LengthZeroWithBytesAfterTheRecord", Archive("trailing", 0), ""},
  };
  {
    // Data before the archive with offsets that do not count it: the central
    // directory's declared position is off, the record's is not.
    cases.push_back({"DataBeforeTheArchive", Archive("after the record", -1, std::string(5000, 'J')),
                     "after the recor"});
  }
  {
    // A damaged CentralSize that would put the comment past the end of the file.
    std::string archive = Archive("real comment");
    const std::size_t record = archive.size() - 12 - 22;
    archive[record + 12] = '\xFF';
    archive[record + 13] = '\xFF';
    cases.push_back({"CentralSizeLargerThanTheDirectory", archive, "real comment"});
  }
  return cases;
}

class CommentTableTest : public ReaderTest, public ::testing::WithParamInterface<CommentCase> {};

TEST_P(CommentTableTest, ReadsTheBeginningOfTheComment) {
  const CommentCase& c = GetParam();
  UseArchive(c.Contents);
  ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
  const zipdir::EndRecord record = Opened.EndRec;
  const int64_t centralStart = Opened.CentralStart;
  const int64_t cursor = Opened.NextEntryPos;

  std::unique_ptr<uint8_t[]> buffer(new uint8_t[1]);
  uint16_t length = 0xEEEE;
  ReadArchiveComment(Opened, buffer, length);
  ASSERT_EQ(length, c.Expected.size());
  if (length == 0) {
    EXPECT_EQ(buffer, nullptr);
  } else {
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), length), c.Expected);
  }
  EXPECT_EQ(Opened.EndRec.CommentLength, record.CommentLength);
  EXPECT_EQ(Opened.EndRec.CentralSize, record.CentralSize);
  EXPECT_EQ(Opened.CentralStart, centralStart);
  EXPECT_EQ(Opened.NextEntryPos, cursor);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommentTableTest, ::testing::ValuesIn(CommentCases()),
                         [](const auto& info) { return info.param.Name; });

// The walk goes on after the comment was read: the re-open does not disturb it.
TEST_F(ReaderTest, WalkContinuesAfterTheComment) {
  UseArchive(Archive("a comment"));
  ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
  zipdir::EntryRecord record;
  ASSERT_EQ(zipdir::ReadNextEntry(Opened, record), 0);
  std::unique_ptr<uint8_t[]> buffer;
  uint16_t length = 0;
  ReadArchiveComment(Opened, buffer, length);
  EXPECT_EQ(length, 9);
  ASSERT_EQ(zipdir::ReadNextEntry(Opened, record), 0);
  EXPECT_EQ(record.Name.View(), "b");
}

// The comment comes from the archive that was opened, whatever has become of
// its name: a file renamed over it shows nothing of its own.
TEST_F(ReaderTest, CommentComesFromTheFileOpenedEvenAfterARename) {
  UseArchive(Archive("a comment"));
  ASSERT_EQ(zipdir::OpenArchive(Opened), 0);
  testsupport::TempFile other(Archive("other bytes entirely"));
  ASSERT_EQ(rename(other.Path.c_str(), File->Path.c_str()), 0);
  std::unique_ptr<uint8_t[]> buffer;
  uint16_t length = 0;
  ReadArchiveComment(Opened, buffer, length);
  ASSERT_EQ(length, 9);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), length), "a comment");
  ASSERT_EQ(unlink(File->Path.c_str()), 0);
  ReadArchiveComment(Opened, buffer, length);
  EXPECT_EQ(length, 9);
}

}  // namespace
