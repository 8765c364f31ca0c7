// Names to sources: a file of the name first, even one whose name holds "!/";
// else the last "!/" whose left part is an archive, to any depth, the
// member's bytes read in place through a window, a compressed member refused,
// a member or left part that is none refused as no file; and a name of many
// separators that resolves at once.
#include "zipdir/named_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/zip_fixture.h"
#include "zipdir/archive_opening.h"
#include "zipdir/central_directory.h"
#include "zipdir/window_source.h"

namespace {

using testsupport::Member;
using testsupport::MemberArchive;
using testsupport::StoredMember;
using zipdir::NamedOutcome;
using zipdir::NamedSource;

std::string InnerArchive() { return MemberArchive({StoredMember("hello.txt", "hello\n")}); }

// A stored member whose headers say deflated.
Member DeflatedMember(const std::string& name, const std::string& data) {
  Member member = StoredMember(name, data);
  member.Central.Method = member.Local.Method = 8;
  return member;
}

// readme.txt, inner.zip (stored), packed.zip (deflated), two.zip (stored,
// holding inner.zip), and a member whose name holds "!/".
std::string OuterArchive() {
  const std::string two = MemberArchive({StoredMember("inner.zip", InnerArchive())});
  return MemberArchive({StoredMember("readme.txt", "not an archive"), StoredMember("inner.zip", InnerArchive()),
                        DeflatedMember("packed.zip", InnerArchive()), StoredMember("two.zip", two),
                        StoredMember("odd!/name.zip", InnerArchive())});
}

// The names of the archive's entries, read through its source.
std::vector<std::string> EntryNames(const std::shared_ptr<zipdir::ByteSource>& source) {
  zipdir::Archive archive = zipdir::ArchiveOver(source);
  std::vector<std::string> names;
  if (zipdir::OpenArchive(archive) != zipdir::StatusOk) return {"(not an archive)"};
  zipdir::EntryRecord entry;
  for (uint64_t k = 0; k < archive.Directory.Entries; ++k) {
    if (zipdir::ReadNextEntry(archive, entry) != zipdir::StatusOk) break;
    names.emplace_back(entry.Name.View());
  }
  return names;
}

class NamedSourceTest : public testing::Test {
 protected:
  testsupport::TempFile Outer{OuterArchive(), "outer.zip"};
  NamedSource Open(const std::string& name) { return zipdir::OpenNamedSource(name, {}); }
};

TEST_F(NamedSourceTest, AStoredMemberIsReadInPlaceToAnyDepth) {
  struct Case {
    std::string Name;
    std::vector<std::string> Entries;
  };
  const std::vector<Case> cases = {
      {Outer.Path, {"readme.txt", "inner.zip", "packed.zip", "two.zip", "odd!/name.zip"}},
      {Outer.Path + "!/inner.zip", {"hello.txt"}},
      {Outer.Path + "!/two.zip", {"inner.zip"}},
      {Outer.Path + "!/two.zip!/inner.zip", {"hello.txt"}},
      {Outer.Path + "!/odd!/name.zip", {"hello.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const NamedSource opened = Open(c.Name);
    ASSERT_EQ(opened.Outcome, NamedOutcome::Opened);
    EXPECT_EQ(EntryNames(opened.Source), c.Entries);
    EXPECT_EQ(opened.Remote, nullptr);
  }
}

TEST_F(NamedSourceTest, TheWindowIsTheMembersDataAndItsPositionsAreItsOwn) {
  const std::string outer = OuterArchive();
  const std::string inner = InnerArchive();
  const NamedSource opened = Open(Outer.Path + "!/inner.zip");
  ASSERT_EQ(opened.Outcome, NamedOutcome::Opened);
  // The member's data is the inner archive's bytes, found after its local header.
  EXPECT_EQ(opened.OuterPosition, static_cast<int64_t>(outer.find(inner)));
  EXPECT_EQ(opened.Source->Size("test"), static_cast<int64_t>(inner.size()));
  std::string bytes(inner.size() + 10, '\0');
  const zipdir::CountedRead read = opened.Source->ReadAt(0, bytes.data(), bytes.size());
  EXPECT_EQ(read.Count, inner.size()) << "a read ends at the window's end";
  EXPECT_EQ(bytes.substr(0, read.Count), inner);
  zipdir::Archive archive = zipdir::ArchiveOver(opened.Source);
  ASSERT_EQ(zipdir::OpenArchive(archive), zipdir::StatusOk);
  EXPECT_EQ(archive.Location.EndRecordPosition, static_cast<int64_t>(inner.size() - 22));
  EXPECT_EQ(archive.Location.BytesBeforeArchive, 0);
}

TEST_F(NamedSourceTest, WhatIsNotAStoredMemberIsRefused) {
  struct Case {
    std::string Name;
    NamedOutcome Outcome;
    int Error;
  };
  testsupport::TempFile text("just some text", "notes.txt");
  const std::vector<Case> cases = {
      {Outer.Path + "!/packed.zip", NamedOutcome::CompressedMember, 0},
      {Outer.Path + "!/missing.zip", NamedOutcome::CannotOpen, ENOENT},
      {Outer.Path + "!/inner.zip!/missing.txt", NamedOutcome::CannotOpen, ENOENT},
      {text.Path + "!/inner.zip", NamedOutcome::CannotOpen, ENOENT},
      {Outer.Directory + "/none.zip!/inner.zip", NamedOutcome::CannotOpen, ENOENT},
      {Outer.Directory + "!/inner.zip", NamedOutcome::CannotOpen, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const NamedSource opened = Open(c.Name);
    EXPECT_EQ(opened.Outcome, c.Outcome);
    EXPECT_EQ(opened.Error, c.Error);
  }
  // A stored member that holds no archive opens: its bytes are no ZIP, which
  // the opening of its end record tells.
  const NamedSource readme = Open(Outer.Path + "!/readme.txt");
  ASSERT_EQ(readme.Outcome, NamedOutcome::Opened);
  EXPECT_EQ(EntryNames(readme.Source), std::vector<std::string>{"(not an archive)"});
}

TEST_F(NamedSourceTest, AFileOfTheWholeNameIsThatFileEvenWithItsSeparator) {
  const std::string folder = Outer.Path + "!";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  testsupport::TempFile plain(InnerArchive());
  const std::string name = folder + "/inner.zip";
  ASSERT_EQ(rename(plain.Path.c_str(), name.c_str()), 0);
  const NamedSource opened = Open(name);
  ASSERT_EQ(opened.Outcome, NamedOutcome::Opened);
  EXPECT_EQ(opened.OuterPosition, -1) << "the file, not the member of the same name";
  EXPECT_EQ(EntryNames(opened.Source), std::vector<std::string>{"hello.txt"});
  ASSERT_EQ(remove(name.c_str()), 0);
  ASSERT_EQ(rmdir(folder.c_str()), 0);
}

// Each prefix is opened once, however many splits ask for it: 120
// separators resolve at once, not in 2^120 steps.
TEST_F(NamedSourceTest, ManySeparatorsResolveAtOnce) {
  std::string name = Outer.Path;
  for (int k = 0; k < 120; ++k) name += "!/x";
  const NamedSource opened = Open(name);
  EXPECT_EQ(opened.Outcome, NamedOutcome::CannotOpen);
  EXPECT_EQ(opened.Error, ENOENT);
}

}  // namespace
