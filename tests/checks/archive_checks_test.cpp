// The checks of --check over byte-exact archives: one or more constructions
// per check and per kind of parser ambiguity (redundant metadata A1-A5, path
// processing B1-B4, structure positioning C1-C5), the zip bombs of full and
// quoted overlap, Zip Slip, Master Key duplicates, concatenated archives, an
// end record in a comment; and the habits of ordinary writers, which must
// raise nothing. Each case names every finding it expects, by check and
// entries, and no other.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/zip_fixture.h"
#include "tests/zipdir/reader_fixture.h"
#include "checks/archive_checks.h"
#include "zipdir/archive_opening.h"

namespace readertest {
namespace {

using testsupport::CentralEntry;
using testsupport::DataDescriptor;
using testsupport::EndFields;
using testsupport::EndRecordBytes;
using testsupport::ExtraBlock;
using testsupport::Le16;
using testsupport::Le32;
using testsupport::Le64;
using testsupport::LocalFor;
using testsupport::Member;
using testsupport::MemberArchive;
using testsupport::StoredMember;
using testsupport::StreamedMember;
using testsupport::UnicodeBlock;
using Members = std::vector<Member>;

// "check:entries" of each finding, sorted: "overlap:1,2", "bytes-before:".
std::vector<std::string> Summary(const std::vector<checks::Finding>& findings) {
  std::vector<std::string> lines;
  for (const checks::Finding& finding : findings) {
    std::string line = std::string(checks::CheckName(finding.Check)) + ":";
    for (std::size_t i = 0; i < finding.Entries.size(); ++i) {
      if (i > 0) line += ',';
      line += std::to_string(finding.Entries[i]);
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

Members TwoFiles() { return {StoredMember("a.txt", "alpha\n"), StoredMember("b.txt", "beta\n")}; }

// Members with one change made to them, laid out by MemberArchive.
std::string Changed(Members members, const std::function<void(Members&)>& change) {
  change(members);
  return MemberArchive(members);
}

Members NamedFiles(const std::vector<std::string>& names) {
  Members members;
  for (const std::string& name : names) members.push_back(StoredMember(name, "x"));
  return members;
}

// The archive of members followed by bytes, the end record's comment
// declaring them all when asComment.
std::string WithComment(const Members& members, const std::string& comment) {
  EndFields end;
  end.Comment = comment;
  return MemberArchive(members, "", true, end);
}

// Two complete archives one after the other; the second's offsets count from its own start.
std::string Concatenation() {
  const std::string first = MemberArchive({StoredMember("first.txt", "one\n")});
  return first + MemberArchive({StoredMember("second.txt", "two\n")});
}

// An end record inside the archive comment, pointing at the real directory.
std::string EndRecordInComment() {
  Members members = TwoFiles();
  const std::string local = testsupport::LocalPart(members, 0);
  std::string directory;
  for (const Member& member : members) directory += testsupport::CentralHeaderBytes(member.Central);
  EndFields inner;
  inner.DiskEntries = inner.TotalEntries = 2;
  inner.CentralSize = static_cast<uint32_t>(directory.size());
  inner.CentralOffset = static_cast<uint32_t>(local.size());
  EndFields outer = inner;
  outer.Comment = EndRecordBytes(inner);
  return local + directory + EndRecordBytes(outer);
}

// Full overlap: every central header points at one local header and its data.
std::string FullOverlap() {
  Member kernel = StoredMember("0", std::string(64, 'k'));
  std::string local = testsupport::LocalHeaderBytes(kernel.Local) + kernel.Data;
  std::vector<CentralEntry> entries;
  for (const char* name : {"0", "1", "2"}) {
    CentralEntry entry = kernel.Central;
    entry.Name = name;
    entry.LocalHeaderOffset = 0;
    entries.push_back(entry);
  }
  return testsupport::DirectoryArchive(entries, local);
}

// Quoted overlap: each entry's data begins with a stored block header that
// quotes the next entry's local header, so entry 1's data holds entry 2 whole.
std::string QuotedOverlap() {
  Member inner = StoredMember("inner", std::string(32, 'k'));
  inner.Central.Method = inner.Local.Method = 8;
  const std::string innerBytes = testsupport::LocalHeaderBytes(inner.Local) + inner.Data;
  const uint16_t quoted = static_cast<uint16_t>(innerBytes.size() - inner.Data.size());
  const std::string storedBlock = std::string(1, '\0') + Le16(quoted) + Le16(static_cast<uint16_t>(~quoted));
  Member outer = StoredMember("outer", "");
  outer.Central.Method = outer.Local.Method = 8;
  outer.Central.CompressedSize = outer.Local.CompressedSize = static_cast<uint32_t>(storedBlock.size() + innerBytes.size());
  outer.Central.UncompressedSize = outer.Local.UncompressedSize = 1000;
  const std::string outerHeader = testsupport::LocalHeaderBytes(outer.Local);
  outer.Central.LocalHeaderOffset = 0;
  inner.Central.LocalHeaderOffset = static_cast<uint32_t>(outerHeader.size() + storedBlock.size());
  return testsupport::DirectoryArchive({outer.Central, inner.Central}, outerHeader + storedBlock + innerBytes);
}

// The members' local headers in their order, the directory listing them in
// order (indices into members): a writer may list entries in any order.
std::string InDirectoryOrder(Members members, const std::vector<std::size_t>& order) {
  const std::string local = testsupport::LocalPart(members, 0);
  std::vector<CentralEntry> entries;
  for (const std::size_t index : order) entries.push_back(members[index].Central);
  return testsupport::DirectoryArchive(entries, local);
}

// Two directories: the stated offset gives the first, the end record's
// position less the directory's size the second.
std::string TwoDirectories() {
  Members members = TwoFiles();
  const std::string local = testsupport::LocalPart(members, 0);
  std::string directory;
  for (const Member& member : members) directory += testsupport::CentralHeaderBytes(member.Central);
  EndFields end;
  end.DiskEntries = end.TotalEntries = 2;
  end.CentralSize = static_cast<uint32_t>(directory.size());
  end.CentralOffset = static_cast<uint32_t>(local.size());
  return local + directory + directory + EndRecordBytes(end);
}

// A Zip64 end record and locator before a classic record that is not
// saturated; change alters the Zip64 record or the locator's offset.
std::string WithZip64Record(uint64_t zip64Entries, int64_t locatorShift) {
  Members members = TwoFiles();
  const std::string local = testsupport::LocalPart(members, 0);
  std::string directory;
  for (const Member& member : members) directory += testsupport::CentralHeaderBytes(member.Central);
  testsupport::Zip64EndFields zip64;
  zip64.DiskEntries = zip64.TotalEntries = zip64Entries;
  zip64.CentralSize = directory.size();
  zip64.CentralOffset = local.size();
  const uint64_t zip64Position = local.size() + directory.size();
  EndFields end;
  end.DiskEntries = end.TotalEntries = 2;
  end.CentralSize = static_cast<uint32_t>(directory.size());
  end.CentralOffset = static_cast<uint32_t>(local.size());
  return local + directory + testsupport::Zip64EndRecordBytes(zip64) +
         testsupport::Zip64LocatorBytes(zip64Position + static_cast<uint64_t>(locatorShift)) + EndRecordBytes(end);
}

// The end record's count, or its entries on this disk, set to other values.
std::string WithCounts(uint16_t diskEntries, uint16_t totalEntries) {
  std::string archive = MemberArchive(TwoFiles());
  const std::size_t end = archive.size() - 22;
  archive.replace(end + 8, 2, Le16(diskEntries));
  archive.replace(end + 10, 2, Le16(totalEntries));
  return archive;
}

struct Case {
  const char* Label;
  std::function<std::string()> Archive;
  std::vector<std::string> Expected;
};

class ArchiveChecksTest : public ReaderTest {
 protected:
  void ExpectFindings(const Case& c) {
    SCOPED_TRACE(c.Label);
    UseArchive(c.Archive());
    ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
    const int64_t cursor = Opened.NextEntryPos;
    const std::vector<checks::Finding> findings = checks::CheckArchive(Opened);
    std::vector<std::string> expected = c.Expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Summary(findings), expected);
    // The walk's cursor is the checks' to leave alone.
    EXPECT_EQ(Opened.NextEntryPos, cursor);
    for (const checks::Finding& finding : findings) {
      EXPECT_EQ(finding.Level, checks::CheckSeverity(finding.Check));
      EXPECT_FALSE(finding.Message.empty());
      EXPECT_EQ(finding.Message.back(), '.');
      for (const checks::ByteRange& range : finding.Ranges) EXPECT_LE(range.Start, range.End);
    }
  }
};

TEST_F(ArchiveChecksTest, ConstructionTable) {
  const Case cases[] = {
      {"two ordinary stored entries", [] { return MemberArchive(TwoFiles()); }, {}},
      // Every check.
      {"local-missing: an offset past the end of the file",
       [] { return Changed(TwoFiles(), [](Members& m) { m[1].PlaceLocal = false; m[1].Central.LocalHeaderOffset = 90000; }); },
       {"local-missing:2"}},
      {"local-missing: a Zip64 offset within a header's length of the top of the 64-bit range",
       [] {
         return Changed(TwoFiles(), [](Members& m) {
           m[1].PlaceLocal = false;
           m[1].Central.LocalHeaderOffset = 0xFFFFFFFF;
           m[1].Central.Extra = ExtraBlock(0x0001, testsupport::Zip64ExtraData({0xFFFFFFFFFFFFFFF0}));
         });
       },
       {"local-missing:2"}},
      {"local-missing: no signature at the offset",
       [] { return Changed(TwoFiles(), [](Members& m) { m[1].Local.Signature = 0x04034B51; }); },
       {"local-missing:2"}},
      {"local-mismatch: the DOS time",
       [] { return Changed(TwoFiles(), [](Members& m) { m[0].Local.Time = 0x1234; }); }, {"local-mismatch:1"}},
      {"descriptor-mismatch: the descriptor's CRC-32",
       [] { return Changed({StreamedMember("s.txt", "streamed\n", true, false)}, [](Members& m) { m[0].Descriptor[4] ^= 1; }); },
       {"descriptor-mismatch:1"}},
      {"descriptor-mismatch: no descriptor before the directory",
       [] { return Changed({StreamedMember("s.txt", "streamed\n", true, false)}, [](Members& m) { m[0].Descriptor.clear(); }); },
       {"descriptor-mismatch:1", "overlap-directory:1", "stream-mismatch:1"}},
      {"overlap: full overlap of three entries", FullOverlap,
       {"overlap:1,2", "overlap:1,3", "local-mismatch:2", "local-mismatch:3"}},
      {"overlap: quoted overlap", QuotedOverlap, {"overlap:1,2", "stream-mismatch:2"}},
      {"overlap-directory: an extra field that runs into the directory",
       [] { return Changed(TwoFiles(), [](Members& m) { m[1].Local.DeclaredExtraLength = 60; }); },
       {"overlap-directory:2"}},
      {"orphan-local: a local header between two entries",
       [] { return Changed(TwoFiles(), [](Members& m) { m[0].Descriptor = testsupport::LocalHeaderBytes(LocalFor(m[1].Central)); }); },
       {"orphan-local:", "stream-mismatch:", "stream-mismatch:2"}},
      {"end-record-ambiguous: an end record in the archive comment", EndRecordInComment, {"end-record-ambiguous:"}},
      {"directory-offset-ambiguous: two directories", TwoDirectories, {"directory-offset-ambiguous:"}},
      {"count-mismatch: one entry more than the directory holds", [] { return WithCounts(3, 3); }, {"count-mismatch:"}},
      {"count-mismatch: entries on this disk against the total", [] { return WithCounts(1, 2); },
       {"count-mismatch:"}},
      {"zip64-mismatch: a Zip64 count against an unsaturated classic one", [] { return WithZip64Record(3, 0); },
       {"zip64-mismatch:"}},
      {"zip64-mismatch: a locator that points elsewhere", [] { return WithZip64Record(2, -8); }, {"zip64-mismatch:"}},
      {"bytes-before: a stub the offsets count",
       [] { return MemberArchive(TwoFiles(), std::string(100, 'M'), true); }, {"bytes-before:"}},
      {"bytes-before: a stub the offsets leave out",
       [] { return MemberArchive(TwoFiles(), std::string(100, 'M'), false); }, {"bytes-before:"}},
      {"bytes-after: junk after the end record", [] { return MemberArchive(TwoFiles()) + "junk"; },
       {"bytes-after:"}},
      {"duplicate-name", [] { return MemberArchive(NamedFiles({"a", "b", "a"})); }, {"duplicate-name:1,3"}},
      {"duplicate-name-folded: case", [] { return MemberArchive(NamedFiles({"test.txt", "test.TXT"})); },
       {"duplicate-name-folded:1,2"}},
      {"unsafe-path: Zip Slip", [] { return MemberArchive(NamedFiles({"../../etc/passwd"})); }, {"unsafe-path:1"}},
      {"odd-path: an empty component", [] { return MemberArchive(NamedFiles({"a//b"})); }, {"odd-path:1"}},
      {"control-in-name: an escape", [] { return MemberArchive(NamedFiles({"a\x1b[2Jb"})); },
       {"control-in-name:1"}},
      {"utf8-invalid: bit 11 over bytes that are not UTF-8",
       [] { return Changed(NamedFiles({"caf\xE9"}), [](Members& m) { m[0].Central.Flags = m[0].Local.Flags = 0x0800; }); },
       {"utf8-invalid:1"}},
      {"unicode-path-ignored: a wrong CRC-32",
       [] {
         return Changed(NamedFiles({"a.txt"}), [](Members& m) {
           m[0].Central.Extra = m[0].Local.Extra = UnicodeBlock(0x7075, "a.txt", "b.txt", 1234);
         });
       },
       {"unicode-path-ignored:1"}},
      {"directory-mismatch: a directory with data", [] { return MemberArchive(NamedFiles({"dir/"})); },
       {"directory-mismatch:1"}},
      {"data-past-end: compressed data past the directory's start",
       [] { return Changed(TwoFiles(), [](Members& m) { m[1].Central.CompressedSize = m[1].Local.CompressedSize = 5000; }); },
       {"data-past-end:2", "stream-mismatch:2"}},
  };
  for (const Case& c : cases) ExpectFindings(c);
}

TEST_F(ArchiveChecksTest, RedundantMetadata) {
  const Case cases[] = {
      {"A1: stored in the central header, deflated in the local one",
       [] {
         return Changed(TwoFiles(), [](Members& m) {
           m[0].Local.Method = 8;
           m[0].Local.CompressedSize = 4;
         });
       },
       {"local-mismatch:1", "stream-mismatch:1", "stream-mismatch:2"}},
      {"A2: sizes zero in the local header without bit 3",
       [] { return Changed(TwoFiles(), [](Members& m) { m[0].Local.CompressedSize = m[0].Local.UncompressedSize = 0; }); },
       {"local-mismatch:1", "stream-mismatch:1", "stream-mismatch:2"}},
      {"A2: sizes in a local Zip64 block that differ",
       [] {
         return Changed(TwoFiles(), [](Members& m) {
           m[0].Local.CompressedSize = m[0].Local.UncompressedSize = 0xFFFFFFFF;
           m[0].Local.Extra = ExtraBlock(0x0001, Le64(6) + Le64(60));
         });
       },
       {"local-mismatch:1", "stream-mismatch:1", "stream-mismatch:2"}},
      {"A2: a 64-bit descriptor whose sizes differ",
       [] { return Changed({StreamedMember("s", "data", false, true)}, [](Members& m) { m[0].Descriptor[4] = 9; }); },
       {"descriptor-mismatch:1", "stream-mismatch:1"}},
      {"A2: two Zip64 blocks in a central header",
       [] {
         return Changed(TwoFiles(), [](Members& m) {
           m[0].Central.Extra = ExtraBlock(0x0001, Le64(6)) + ExtraBlock(0x0001, Le64(7));
         });
       },
       {"zip64-mismatch:1"}},
      {"A3: local and central names differ",
       [] { return Changed(TwoFiles(), [](Members& m) { m[0].Local.Name = "evil.t"; }); },
       {"local-mismatch:1", "stream-mismatch:1"}},
      {"A3: a Unicode Path block of version 2",
       [] {
         return Changed(NamedFiles({"a.txt"}), [](Members& m) {
           std::string block = UnicodeBlock(0x7075, "a.txt", "b.txt");
           block[4] = 2;
           m[0].Central.Extra = m[0].Local.Extra = block;
         });
       },
       {"unicode-path-ignored:1"}},
      {"A3: a Unicode Path block in the central header only, naming another file",
       [] {
         return Changed(NamedFiles({"a.txt"}), [](Members& m) { m[0].Central.Extra = UnicodeBlock(0x7075, "a.txt", "b.txt"); });
       },
       {"local-mismatch:1", "stream-mismatch:1"}},
      {"A4: the MS-DOS directory attribute on a name without /",
       [] { return Changed(NamedFiles({"file"}), [](Members& m) { m[0].Central.ExternalAttr = 0x10; }); },
       {"directory-mismatch:1"}},
      {"A4: a Unix directory mode on a name without /",
       [] { return Changed(NamedFiles({"file"}), [](Members& m) { m[0].Central.ExternalAttr = 040755u << 16; }); },
       {"directory-mismatch:1"}},
      {"A4: a name ending in a backslash, with data", [] { return MemberArchive(NamedFiles({"dir\\"})); },
       {"directory-mismatch:1", "odd-path:1"}},
      {"A5: bit 0 in the local header only",
       [] { return Changed(TwoFiles(), [](Members& m) { m[1].Local.Flags = 0x0001; }); }, {"local-mismatch:2"}},
  };
  for (const Case& c : cases) ExpectFindings(c);
}

TEST_F(ArchiveChecksTest, PathProcessing) {
  const Case cases[] = {
      {"B1: Master Key, two classes.dex",
       [] { return MemberArchive({StoredMember("classes.dex", "verified"), StoredMember("classes.dex", "installed")}); },
       {"duplicate-name:1,2"}},
      {"B2: a NUL byte", [] { return MemberArchive(NamedFiles({std::string("a.txt\0.exe", 10)})); },
       {"control-in-name:1"}},
      {"B2: a backslash", [] { return MemberArchive(NamedFiles({"a\\b"})); }, {"odd-path:1"}},
      {"B2: a C1 control and a BiDi override in UTF-8",
       [] { return MemberArchive(NamedFiles({"a\xC2\x85", "b\xE2\x80\xAEtxt.exe"})); },
       {"control-in-name:1", "control-in-name:2"}},
      {"B3: /a/b", [] { return MemberArchive(NamedFiles({"/a/b"})); }, {"unsafe-path:1"}},
      {"B3: a//b and a/b collide once tidied", [] { return MemberArchive(NamedFiles({"a//b", "a/b"})); },
       {"odd-path:1", "duplicate-name-folded:1,2"}},
      {"B3: a\\b", [] { return MemberArchive(NamedFiles({"a\\b"})); }, {"odd-path:1"}},
      {"B3: ./a/b is bsdtar's", [] { return MemberArchive(NamedFiles({"./a/b"})); }, {}},
      {"B3: a/./b", [] { return MemberArchive(NamedFiles({"a/./b"})); }, {"odd-path:1"}},
      {"B3: a/b/.", [] { return MemberArchive(NamedFiles({"a/b/."})); }, {"odd-path:1"}},
      {"B3: ../a/b", [] { return MemberArchive(NamedFiles({"../a/b"})); }, {"unsafe-path:1"}},
      {"B3: c/../a/b", [] { return MemberArchive(NamedFiles({"c/../a/b"})); }, {"unsafe-path:1"}},
      {"B3: .../a/b", [] { return MemberArchive(NamedFiles({".../a/b"})); }, {"odd-path:1"}},
      {"B3: a drive letter", [] { return MemberArchive(NamedFiles({"C:/Windows/x"})); }, {"unsafe-path:1"}},
      {"B3: a UNC path", [] { return MemberArchive(NamedFiles({"\\\\server\\share\\x"})); },
       {"unsafe-path:1", "odd-path:1"}},
      {"B3: ..\\ with a backslash", [] { return MemberArchive(NamedFiles({"..\\x"})); },
       {"unsafe-path:1", "odd-path:1"}},
      {"B3: a device name", [] { return MemberArchive(NamedFiles({"dir/con.txt", "lpt1", "com10"})); },
       {"odd-path:1", "odd-path:2"}},
      {"B3: a trailing space", [] { return MemberArchive(NamedFiles({"dir /x"})); }, {"odd-path:1"}},
      {"B4: test.txt and test.TXT", [] { return MemberArchive(NamedFiles({"test.txt", "test.TXT"})); },
       {"duplicate-name-folded:1,2"}},
      {"B4: NFC against NFD", [] { return MemberArchive(NamedFiles({"caf\xC3\xA9", "cafe\xCC\x81"})); },
       {"duplicate-name-folded:1,2"}},
      {"B4: Unicode case, with a Unicode Path name",
       [] {
         return Changed(NamedFiles({"\xC3\x84.txt", "x.txt"}), [](Members& m) {
           m[1].Central.Extra = m[1].Local.Extra = UnicodeBlock(0x7075, "x.txt", "\xC3\xA4.TXT");
         });
       },
       {"duplicate-name-folded:1,2"}},
  };
  for (const Case& c : cases) ExpectFindings(c);
}

TEST_F(ArchiveChecksTest, StructurePositioning) {
  const Case cases[] = {
      {"C1: a local header hidden in the archive comment",
       [] { return WithComment(TwoFiles(), testsupport::LocalHeaderBytes(LocalFor(StoredMember("hidden", "").Central))); },
       {"orphan-local:"}},
      {"C1: a local header before the first entry",
       [] {
         Members members = TwoFiles();
         const std::string orphan = testsupport::LocalHeaderBytes(members[0].Local) + members[0].Data;
         return MemberArchive(members, orphan, true);
       },
       {"bytes-before:", "orphan-local:", "stream-mismatch:"}},
      {"C1: data that runs into the next entry (desync)",
       [] {
         return Changed(TwoFiles(), [](Members& m) {
           m[0].Central.CompressedSize = m[0].Local.CompressedSize = 20;
         });
       },
       {"overlap:1,2", "stream-mismatch:2"}},
      {"C2: two archives concatenated", Concatenation,
       {"bytes-before:", "end-record-ambiguous:", "orphan-local:", "stream-mismatch:", "stream-mismatch:1"}},
      {"C2: an end record in the comment", EndRecordInComment, {"end-record-ambiguous:"}},
      {"C3: a count one too low, which leaves the second local header unlisted", [] { return WithCounts(1, 1); },
       {"count-mismatch:", "orphan-local:", "stream-mismatch:"}},
      {"C4: two directories", TwoDirectories, {"directory-offset-ambiguous:"}},
      {"C5: a Zip64 record whose count differs", [] { return WithZip64Record(5, 0); }, {"zip64-mismatch:"}},
      {"C5: a locator pointing past the record", [] { return WithZip64Record(2, 100); }, {"zip64-mismatch:"}},
  };
  for (const Case& c : cases) ExpectFindings(c);
}

// What ordinary writers do that looks odd and is not an attack.
TEST_F(ArchiveChecksTest, WritersHabitsRaiseNothing) {
  const Case cases[] = {
      {"zip -fz: version needed 45 in one header, 10 in the other",
       [] { return Changed(TwoFiles(), [](Members& m) { m[0].Local.VersionNeeded = 45; }); }, {}},
      {"zip -: bit 3, a local Zip64 block of zeros, a 64-bit descriptor",
       [] {
         Member member = StreamedMember("-", "streamed\n", true, true);
         member.Local.Extra = ExtraBlock(0x0001, Le64(0) + Le64(0));
         member.Local.CompressedSize = member.Local.UncompressedSize = 0xFFFFFFFF;
         return MemberArchive({member, StoredMember("b", "b")});
       },
       {}},
      // A stored entry with bit 3 and no descriptor signature: a streaming
      // reader finds no end of its data (Java's ZipInputStream refuses it).
      {"Go and Java: a descriptor without its signature",
       [] { return MemberArchive({StreamedMember("s", "data", false, false), StoredMember("t", "t")}); },
       {"stream-mismatch:1", "stream-mismatch:2"}},
      {"a JAR: META-INF/ of 2 bytes of deflated nothing, 0xCAFE in the local header",
       [] {
         Member meta = StoredMember("META-INF/", "\x03\x00");
         meta.Central.Method = 8;
         meta.Central.UncompressedSize = 0;
         meta.Central.Crc32 = 0;
         meta.Central.ExternalAttr = 0;
         meta.Local = LocalFor(meta.Central);
         meta.Local.Extra = ExtraBlock(0xCAFE, "");
         return MemberArchive({meta, StoredMember("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n")});
       },
       {}},
      {"an APK: 0xD935 alignment in the local extra field only",
       [] {
         return Changed(TwoFiles(), [](Members& m) { m[1].Local.Extra = ExtraBlock(0xD935, Le16(4) + std::string(5, '\0')); });
       },
       {}},
      {"bsdtar: ./ names and directories marked by the Unix mode only",
       [] {
         Members members = NamedFiles({"./", "./dir/", "./dir/a.txt"});
         members[0].Data = members[1].Data = "";
         for (int i = 0; i < 2; ++i) {
           members[i].Central.CompressedSize = members[i].Central.UncompressedSize = 0;
           members[i].Central.Crc32 = 0;
           members[i].Central.ExternalAttr = 040755u << 16;
           members[i].Local = LocalFor(members[i].Central);
         }
         return MemberArchive(members);
       },
       {}},
      {"a directory with both marks", [] {
         Member dir = StoredMember("dir/", "");
         dir.Central.ExternalAttr = (040755u << 16) | 0x10;
         return MemberArchive({dir});
       }, {}},
      {"an empty archive", [] { return EndRecordBytes({}); }, {}},
      {"entries of no data side by side", [] { return MemberArchive(NamedFiles({"e1", "e2", "e3"})); }, {}},
      // Where Python's overlap check raised false alarms: spans taken from the
      // central header's extra field or without the descriptor, entries not
      // in offset order, padding between entries.
      {"the directory in another order than the local headers",
       [] {
         Members members = TwoFiles();
         const std::string local = testsupport::LocalPart(members, 0);
         return testsupport::DirectoryArchive({members[1].Central, members[0].Central}, local);
       },
       {"stream-order:1"}},
      // Padding between entries stops a streaming reader there (Java's
      // ZipInputStream lists the first entry only).
      {"padding without signatures between entries",
       [] { return Changed(TwoFiles(), [](Members& m) { m[0].Descriptor = std::string(37, '\0'); }); },
       {"stream-mismatch:2"}},
      {"a local extra field longer than the central one, and a signed descriptor after it",
       [] {
         Member member = StreamedMember("s", "streamed data", true, false);
         member.Local.Extra = ExtraBlock(0x5455, std::string(9, '\1'));
         return MemberArchive({member, StoredMember("t", "t")});
       },
       {}},
  };
  for (const Case& c : cases) ExpectFindings(c);
}

TEST_F(ArchiveChecksTest, FindingsSayWhereAndWhat) {
  UseArchive(Changed(TwoFiles(), [](Members& m) { m[1].Local.Method = 8; }));
  ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
  const std::vector<checks::Finding> findings = checks::CheckArchive(Opened);
  ASSERT_EQ(findings.size(), 1u);
  const checks::Finding& finding = findings[0];
  EXPECT_EQ(finding.Check, checks::CheckId::LocalMismatch);
  EXPECT_EQ(finding.Level, checks::Severity::Error);
  EXPECT_EQ(finding.Entries, std::vector<uint64_t>{2});
  // The second local header starts after the first's 30 + 5 + 6 bytes.
  ASSERT_EQ(finding.Ranges.size(), 2u);
  EXPECT_EQ(finding.Ranges[0].Start, 41u);
  EXPECT_EQ(finding.Ranges[0].End, 41u + 30 + 5);
  EXPECT_EQ(finding.Message, "The local header differs from the central one in method (8, central 0).");
}

TEST_F(ArchiveChecksTest, FindingsBeyondTheLimitAreCounted) {
  UseArchive(MemberArchive(NamedFiles(std::vector<std::string>(150, "../same"))));
  ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
  const std::vector<checks::Finding> findings = checks::CheckArchive(Opened);
  std::size_t unsafe = 0;
  for (const checks::Finding& f : findings) unsafe += f.Check == checks::CheckId::UnsafePath ? 1 : 0;
  EXPECT_EQ(unsafe, checks::FindingsKeptPerCheck + 1);
  EXPECT_EQ(findings.back().Message, "50 more findings of this check are not listed.");
}

// Local headers that lie below one already read wait for a pass in offset
// order, their central headers read again: the findings are those of the
// same archive listed in offset order.
TEST_F(ArchiveChecksTest, EntriesListedOutOfOffsetOrder) {
  const Case cases[] = {
      {"three files listed in another order than their local headers",
       [] {
         return InDirectoryOrder({StoredMember("a", "1"), StoredMember("b", "22"), StoredMember("c", "333")},
                                 {2, 0, 1});
       },
       {"stream-order:1"}},
      {"a local header that differs, listed after one further on",
       [] {
         Members members = TwoFiles();
         members[0].Local.Method = 8;
         return InDirectoryOrder(members, {1, 0});
       },
       {"local-mismatch:2", "stream-order:1"}},
      {"quoted overlap, the inner entry listed first",
       [] {
         Member inner = StoredMember("inner", std::string(32, 'k'));
         Member outer = StoredMember("outer", "");
         const std::string innerBytes = testsupport::LocalHeaderBytes(inner.Local) + inner.Data;
         outer.Central.CompressedSize = outer.Local.CompressedSize = static_cast<uint32_t>(innerBytes.size());
         outer.Central.UncompressedSize = outer.Local.UncompressedSize = outer.Central.CompressedSize;
         const std::string outerHeader = testsupport::LocalHeaderBytes(outer.Local);
         outer.Central.LocalHeaderOffset = 0;
         inner.Central.LocalHeaderOffset = static_cast<uint32_t>(outerHeader.size());
         return testsupport::DirectoryArchive({inner.Central, outer.Central}, outerHeader + innerBytes);
       },
       {"overlap:2,1", "stream-mismatch:1"}},
  };
  for (const Case& c : cases) ExpectFindings(c);
}

// 50,000 entries: their records take more than a huge page, which the checks
// map apart from the heap. The duplicates of early names at the end of the
// directory are still found.
TEST_F(ArchiveChecksTest, ManyEntries) {
  std::vector<std::string> names;
  for (int k = 0; k < 50000; ++k) names.push_back("f" + std::to_string(k));
  names.push_back("f1");
  names.push_back("F2");
  UseArchive(MemberArchive(NamedFiles(names)));
  ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
  EXPECT_EQ(Summary(checks::CheckArchive(Opened)),
            (std::vector<std::string>{"duplicate-name-folded:3,50002", "duplicate-name:2,50001"}));
}

bool StopAtTheFifthCall(void* calls) { return ++*static_cast<int*>(calls) < 5; }

// The break reaches the checks through their watcher: they stop within a
// window read or 4,096 entries, with what they found so far.
TEST_F(ArchiveChecksTest, TheWatcherStopsTheChecks) {
  std::vector<std::string> names;
  for (int k = 0; k < 20000; ++k) names.push_back("../" + std::to_string(k));
  UseArchive(MemberArchive(NamedFiles(names)));
  ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
  EXPECT_EQ(checks::CheckArchive(Opened).back().Message, "19900 more findings of this check are not listed.");
  int watcherCalls = 0;
  const std::vector<checks::Finding> stopped = checks::CheckArchive(Opened, {StopAtTheFifthCall, &watcherCalls});
  // The walk reads the directory and the local headers through one window
  // each, 4 KiB then 64 KiB at a time: the fifth read, the directory's
  // second of 64 KiB, comes after about 1,300 of the 20,000 headers.
  EXPECT_EQ(watcherCalls, 5);
  EXPECT_EQ(stopped.back().Message, "1234 more findings of this check are not listed.");
}

TEST_F(ArchiveChecksTest, CountTakenModulo65536) {
  std::vector<CentralEntry> entries(65537, testsupport::NamedEntry(""));
  // Without local headers every entry is local-missing; the count is what matters.
  UseArchive(testsupport::DirectoryArchive(entries));
  ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
  ASSERT_EQ(Opened.Directory.Entries, 1u);
  const std::vector<checks::Finding> findings = checks::CheckArchive(Opened);
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings[0].Check, checks::CheckId::CountMismatch);
  EXPECT_NE(findings[0].Message.find("65537 central headers, but the end record counts 1, the count taken modulo 65,536"),
            std::string::npos)
      << findings[0].Message;
}

}  // namespace
}  // namespace readertest
