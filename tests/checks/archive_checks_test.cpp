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
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tests/support/test_sources.h"
#include "tests/checks/findings_summary.h"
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

using checkstest::Changed;
using checkstest::Summary;
using checkstest::TwoFiles;

// Gives each member the one byte "x" as stored data, so the path cases differ in their names
// alone. That byte matters for "dir/" and "dir\\": a name that marks a directory then carries
// data, and the cases expect directory-mismatch. The names are std::string, so one built with a
// length, such as std::string("a.txt\0.exe", 10), keeps its NUL byte.
Members NamedFiles(const std::vector<std::string>& names) {
  Members members;
  for (const std::string& name : names) members.push_back(StoredMember(name, "x"));
  return members;
}

// The archive of members followed by bytes, the end record's comment
// declaring them all when asComment.
std::string WithComment(const Members& members, const std::string& comment) {
  // The bytes travel as the end record's own comment and lie inside the record's declared length.
  // That is why the case that hides a local header here expects orphan-local alone and no
  // bytes-after, unlike the case that appends "junk" behind a finished archive.
  EndFields end;
  end.Comment = comment;
  return MemberArchive(members, "", true, end);
}

// Two complete archives one after the other; the second's offsets count from its own start.
std::string Concatenation() {
  // Seen from the second end record, the whole first archive is a prefix that no offset counts:
  // the second directory stands first.size() bytes further on than its stated offset. The first
  // archive's own end record and local header stay in the file, hence end-record-ambiguous and
  // orphan-local beside bytes-before in the case that uses this.
  const std::string first = MemberArchive({StoredMember("first.txt", "one\n")});
  return first + MemberArchive({StoredMember("second.txt", "two\n")});
}

// An end record inside the archive comment, pointing at the real directory.
std::string EndRecordInComment() {
  Members members = TwoFiles();
  // The local part is built before the directory is serialized: its length is the directory's
  // offset, and this helper sets no local header offset in the members itself.
  const std::string local = testsupport::LocalPart(members, 0);
  std::string directory;
  for (const Member& member : members) directory += testsupport::CentralHeaderBytes(member.Central);
  EndFields inner;
  inner.DiskEntries = inner.TotalEntries = 2;
  inner.CentralSize = static_cast<uint32_t>(directory.size());
  inner.CentralOffset = static_cast<uint32_t>(local.size());
  // The outer record copies the inner one's fields before it gets its comment, so both state the
  // same count, size and offset and both describe the real directory. The inner record, 22 bytes
  // further on, also ends exactly at the end of the file, so a reader that searches backward from
  // there meets it first.
  EndFields outer = inner;
  outer.Comment = EndRecordBytes(inner);
  return local + directory + EndRecordBytes(outer);
}

// Full overlap: every central header points at one local header and its data.
std::string FullOverlap() {
  // The single local header carries the name "0". Entries 2 and 3 are listed as "1" and "2" but
  // point at that same header, which is why the case expects local-mismatch for them in addition
  // to the two overlaps with entry 1.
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
  // The length to quote is the inner local header alone, without its data: 30 fixed bytes plus the
  // 5 of "inner" make 35.
  const uint16_t quoted = static_cast<uint16_t>(innerBytes.size() - inner.Data.size());
  // A stored deflate block starts with a byte whose low three bits are the final flag and the
  // block type, both 0 here, then the length and its one's complement: 5 bytes in all. The byte is
  // built as std::string(1, '\0') because a "\0" literal would convert to an empty string. The
  // complement needs the cast back to 16 bits since ~ works on a promoted int: 35 gives 65500.
  const std::string storedBlock = std::string(1, '\0') + Le16(quoted) + Le16(static_cast<uint16_t>(~quoted));
  Member outer = StoredMember("outer", "");
  outer.Central.Method = outer.Local.Method = 8;
  // Entry 1's data covers the block header, the quoted local header and the inner data: 5 + 35 +
  // 32 = 72 bytes. Both headers get the same sizes, so that the overlap shows without a
  // local-mismatch.
  outer.Central.CompressedSize = outer.Local.CompressedSize = static_cast<uint32_t>(storedBlock.size() + innerBytes.size());
  outer.Central.UncompressedSize = outer.Local.UncompressedSize = 1000;
  // Serialized only after the method and the sizes are set, since the bytes are a snapshot of the
  // fields. Its length then places the inner entry: 35 bytes of outer header plus the 5-byte block
  // header put it at offset 40.
  const std::string outerHeader = testsupport::LocalHeaderBytes(outer.Local);
  outer.Central.LocalHeaderOffset = 0;
  inner.Central.LocalHeaderOffset = static_cast<uint32_t>(outerHeader.size() + storedBlock.size());
  return testsupport::DirectoryArchive({outer.Central, inner.Central}, outerHeader + storedBlock + innerBytes);
}

// The members' local headers in their order, the directory listing them in
// order (indices into members): a writer may list entries in any order.
std::string InDirectoryOrder(Members members, const std::vector<std::size_t>& order) {
  // Taken by value, so the caller's members stay as they were; the hint test relies on this when
  // it walks its own list afterwards. Entry numbers in the findings follow the order given here,
  // not the order in the file: with {2, 0, 1} the third local header belongs to entry 1.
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
  // The counts stay at 2 although four central headers are present, because each of the two
  // readings must give a complete directory. The stated offset is local.size(); the end record's
  // position less the size is local.size() + directory.size(), where the identical copy begins.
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
  // The Zip64 record states the same size and offset as the classic one, so the entry count is the
  // one field that can differ, and only when zip64Entries is not 2.
  zip64.DiskEntries = zip64.TotalEntries = zip64Entries;
  zip64.CentralSize = directory.size();
  zip64.CentralOffset = local.size();
  const uint64_t zip64Position = local.size() + directory.size();
  EndFields end;
  end.DiskEntries = end.TotalEntries = 2;
  end.CentralSize = static_cast<uint32_t>(directory.size());
  end.CentralOffset = static_cast<uint32_t>(local.size());
  // A negative shift works through unsigned wraparound: -8 becomes 2^64 - 8, and the sum is the
  // position less 8, inside the directory. A shift of 100 passes the 56 bytes of the Zip64 record,
  // the 20 of the locator and the 22 of the end record, 98 together, and so points beyond the end
  // of the file.
  return local + directory + testsupport::Zip64EndRecordBytes(zip64) +
         testsupport::Zip64LocatorBytes(zip64Position + static_cast<uint64_t>(locatorShift)) + EndRecordBytes(end);
}

// The end record's count, or its entries on this disk, set to other values.
std::string WithCounts(uint16_t diskEntries, uint16_t totalEntries) {
  std::string archive = MemberArchive(TwoFiles());
  // Finds the end record by its fixed length of 22 bytes, which holds only because MemberArchive
  // is called here without a comment. The entries on this disk stand at offset 8 of the record and
  // the total at offset 10, two bytes each. The bytes are patched in the finished archive, so the
  // directory itself still holds two headers.
  const std::size_t end = archive.size() - 22;
  archive.replace(end + 8, 2, Le16(diskEntries));
  archive.replace(end + 10, 2, Le16(totalEntries));
  return archive;
}

// Two files laid out by hand: their local part, bytes after it, the
// directory, bytes after that, and the end records, whose directory size,
// offset and disks may be set apart from what the layout says.
struct Layout {
  // These bytes are counted in the stated directory offset, so that offset still points at the
  // first central header and only the space before it is unaccounted for.
  std::string AfterLocal;
  std::string AfterDirectory;
  // Added to the directory's true length to give the stated size; the bytes written do not change.
  // One central header of TwoFiles is 46 + 5 = 51 bytes, so -51 states a directory that ends after
  // the first header.
  int64_t SizeChange = 0;
  // Goes into the classic end record's disk number, as StartDisk goes into the disk where the
  // directory starts. The Zip64 record does not receive either of them.
  uint16_t Disk = 0;
  uint16_t StartDisk = 0;
  // The stated entry count, written as the count on this disk and as the total, in the Zip64
  // record too when there is one. It does not alter how many central headers are laid out, which
  // stays at two.
  uint16_t Counted = 2;
  uint16_t EntriesDisk = 0;  // the central headers' disk start
  bool Zip64 = false;  // a Zip64 end record and locator; the classic record saturated
  // Replaces the size worked out with SizeChange, which therefore has no effect on the Zip64
  // record when this is set. Zero means "not set", so a stated Zip64 size of 0 can't be asked for
  // through this field.
  uint64_t Zip64Size = 0;  // where not 0, the Zip64 record's directory size
  std::string Extensible;  // the Zip64 end record's extensible data
};

// Lets the caller alter a default Layout, then derives each stated field from the layout so
// altered. Without a change the result is an ordinary archive of two files; a case sets only the
// fields it is about, and the rest stay consistent with one another.
std::string LaidOut(const std::function<void(Layout&)>& change = [](Layout&) {}) {
  Layout layout;
  change(layout);
  Members members = TwoFiles();
  const std::string local = testsupport::LocalPart(members, 0);
  std::string directory;
  for (Member& member : members) {
    member.Central.DiskStart = layout.EntriesDisk;
    directory += testsupport::CentralHeaderBytes(member.Central);
  }
  const uint64_t offset = local.size() + layout.AfterLocal.size();
  // The change may be negative, so the sum is taken in signed arithmetic and converted back: a
  // size 12 bytes too long and one 40 bytes too short go through the same line.
  const auto size = static_cast<uint64_t>(static_cast<int64_t>(directory.size()) + layout.SizeChange);
  EndFields end;
  end.DiskNumber = layout.Disk;
  end.StartDisk = layout.StartDisk;
  end.DiskEntries = end.TotalEntries = layout.Counted;
  end.CentralSize = static_cast<uint32_t>(size);
  end.CentralOffset = static_cast<uint32_t>(offset);
  std::string records;
  if (layout.Zip64) {
    testsupport::Zip64EndFields zip64;
    // The record's size field leaves out the signature and the field itself, 12 of the 56 fixed
    // bytes, and so starts at 44. Extensible data must be added to it, since a reader finds the
    // end of the record from this value: 8 bytes give 52.
    zip64.RecordSize = 44 + layout.Extensible.size();
    zip64.DiskEntries = zip64.TotalEntries = layout.Counted;
    zip64.CentralSize = layout.Zip64Size != 0 ? layout.Zip64Size : size;
    zip64.CentralOffset = offset;
    // Uses the directory's real length, not the stated size, because the locator must point at
    // where the record truly stands. A case that misstates the size would otherwise also misplace
    // the record and raise a second finding.
    const uint64_t zip64Position = offset + directory.size() + layout.AfterDirectory.size();
    records = testsupport::Zip64EndRecordBytes(zip64) + layout.Extensible + testsupport::Zip64LocatorBytes(zip64Position);
    // Saturated fields tell a reader to take the values from the Zip64 record. They replace the
    // ones set above, so with Zip64 on, a false size or count takes effect through the Zip64
    // record.
    end.DiskEntries = end.TotalEntries = 0xFFFF;
    end.CentralSize = end.CentralOffset = 0xFFFFFFFF;
  }
  return local + layout.AfterLocal + directory + layout.AfterDirectory + records + EndRecordBytes(end);
}

std::string Zip64Extensible() {
  return LaidOut([](Layout& l) {
    l.Zip64 = true;
    l.Extensible = std::string(8, 'x');
  });
}

// One construction and the complete list of findings it must raise. Archive is a function, so the
// bytes are built when the case runs. An expected string is a check's name, a colon and the
// directory numbers of the entries, counted from 1; nothing follows the colon when the finding
// belongs to no entry. A finding raised twice has to be listed twice.
struct Case {
  const char* Label;
  std::function<std::string()> Archive;
  std::vector<std::string> Expected;
};

// Runs the table-driven cases. UseArchive and Opened come from the base fixture: a case hands over
// its bytes, opens them, and the checks then work on the opened archive.
class ArchiveChecksTest : public ReaderTest {
 protected:
  // Opens the case's archive, runs the checks and compares their summary with the expected list as
  // a whole, so a missing, an extra or a repeated finding each fails the case. A failed ASSERT
  // leaves only this function: the calling loop goes on with the next case, and the trace names
  // the one that failed.
  void ExpectFindings(const Case& c) {
    SCOPED_TRACE(c.Label);
    UseArchive(c.Archive());
    ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
    const int64_t cursor = Opened.NextEntryPos;
    const std::vector<checks::Finding> findings = checks::CheckArchive(Opened);
    std::vector<std::string> expected = c.Expected;
    // The table lists findings in whatever order reads best; sorting them here makes the
    // comparison with the summary independent of that.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Summary(findings), expected);
    // The walk's cursor is the checks' to leave alone.
    EXPECT_EQ(Opened.NextEntryPos, cursor);
    // Rules that hold for findings of whatever kind: the level is one the check may have, the
    // message is a sentence that ends in a full stop, and a range does not end before it starts.
    // An empty range is allowed.
    for (const checks::Finding& finding : findings) {
      EXPECT_TRUE(checks::SeverityFits(finding.Check, finding.Level));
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
           // The local header is left out of the file along with the changed offset, so the case
           // expects local-missing and no orphan-local for a header that nothing points at.
           m[1].PlaceLocal = false;
           // The saturated field sends the reader to the Zip64 block, which holds the offset alone
           // because the sizes in the header are not saturated. The value is 2^64 - 16, so adding
           // the 30 bytes of a local header wraps to 14. A bound tested as offset plus 30 against
           // the file's size would let it pass.
           m[1].Central.LocalHeaderOffset = 0xFFFFFFFF;
           m[1].Central.Extra = ExtraBlock(0x0001, testsupport::Zip64ExtraData({0xFFFFFFFFFFFFFFF0}));
         });
       },
       {"local-missing:2"}},
      {"local-missing: no signature at the offset",
       [] { return Changed(TwoFiles(), [](Members& m) { m[1].Local.Signature = 0x04034B51; }); },
       {"local-missing:2", "gap:"}},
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
       {"overlap-directory:2", "extra-malformed:2"}},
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
           // The fourth argument is the CRC-32 of the header's name that the block claims, and
           // 1234 does not belong to "a.txt", so the block counts as stale and the header's name
           // stands. The same block goes into both headers, which keeps local-mismatch out of the
           // result.
           m[0].Central.Extra = m[0].Local.Extra = UnicodeBlock(0x7075, "a.txt", "b.txt", 1234);
         });
       },
       {"unicode-path-ignored:1"}},
      {"directory-mismatch: a directory with data", [] { return MemberArchive(NamedFiles({"dir/"})); },
       {"directory-mismatch:1"}},
      {"gap: 16 zero bytes between two entries (Java's ZipInputStream lists 1 of 2)",
       [] { return Changed(TwoFiles(), [](Members& m) { m[0].Descriptor = std::string(16, '\0'); }); },
       {"gap:", "stream-mismatch:2"}},
      {"gap: 12 bytes between the directory and the end record (Python and bsdtar fail)",
       [] { return LaidOut([](Layout& l) { l.AfterDirectory = std::string(12, 'j'); }); }, {"gap:"}},
      {"gap: a directory size 12 bytes larger than its headers (apksigner: unused space)",
       [] { return LaidOut([](Layout& l) { l.AfterDirectory = std::string(12, 'j'); l.SizeChange = 12; }); }, {"gap:"}},
      {"gap: bytes between the last entry and the directory (unzip and 7-Zip exit 2)",
       [] { return LaidOut([](Layout& l) { l.AfterLocal = "junk"; }); }, {"gap:"}},
      {"descriptor-unexpected: a signed descriptor after data whose bit 3 is clear (ZipInputStream lists 1 of 2)",
       [] {
         // The descriptor agrees with the entry in CRC-32 and in both sizes, 6 bytes each; only
         // its presence is unexpected. A streaming reader that sees bit 3 clear looks for the next
         // local header right after the data, meets the descriptor there, and so does not reach
         // entry 2.
         return Changed(TwoFiles(), [](Members& m) { m[0].Descriptor = testsupport::DataDescriptor(m[0].Central.Crc32, 6, 6); });
       },
       {"descriptor-unexpected:1", "stream-mismatch:2"}},
      {"zip64-extensible: 8 bytes of extensible data (Python 3.11 cannot open it)", Zip64Extensible,
       {"zip64-extensible:"}},
      {"directory-bounds: a size 1 byte short (unzip: reported length of central directory)",
       [] { return LaidOut([](Layout& l) { l.SizeChange = -1; }); }, {"directory-bounds:"}},
      {"directory-bounds: a size 40 bytes short (bsdtar: damaged archive)", [] { return LaidOut([](Layout& l) { l.SizeChange = -40; }); },
       {"directory-bounds:"}},
      {"directory-bounds: a size 1 byte long (Python: bad magic number for central directory)",
       [] { return LaidOut([](Layout& l) { l.SizeChange = 1; }); }, {"directory-bounds:"}},
      {"directory-bounds: a central header past the stated end (7-Zip: headers error)",
       [] {
         return LaidOut([](Layout& l) {
           // Takes exactly the second central header, 46 + 5 bytes, out of the stated directory,
           // and the count of 1 agrees with that. Entry 2's local header is then listed nowhere,
           // hence orphan-local.
           l.SizeChange = -51;
           l.Counted = 1;
           // Eight bytes keep the other reading from working. The end record's position less the
           // stated 51 bytes then falls 8 bytes into the second central header. Without the
           // padding it falls exactly on that header's start, which is the next case,
           // directory-offset-ambiguous.
           l.AfterDirectory = "padding!";
         });
       },
       {"directory-bounds:", "orphan-local:", "stream-mismatch:"}},
      {"directory-offset-ambiguous: a central header past the stated end, where the size less the end record's "
       "position points",
       [] { return LaidOut([](Layout& l) { l.SizeChange = -51; l.Counted = 1; }); },
       {"directory-offset-ambiguous:", "orphan-local:", "stream-mismatch:"}},
      {"directory-bounds: a Zip64 size of 2^64 - 1 (unzip exits 3)",
       [] { return LaidOut([](Layout& l) { l.Zip64 = true; l.Zip64Size = UINT64_MAX; }); }, {"directory-bounds:"}},
      {"directory-bounds: a Zip64 size that wraps to 0 past the offset (bsdtar: damaged archive)",
       [] {
         return LaidOut([](Layout& l) {
           l.Zip64 = true;
           l.Zip64Size = ~uint64_t{0} - 40;  // the offset, 41 bytes of local part, plus it passes 2^64
         });
       },
       {"directory-bounds:"}},
      {"disk-mismatch: the end record and its directory on disk 1 (7-Zip: missing volume)",
       [] { return LaidOut([](Layout& l) { l.Disk = 1; l.StartDisk = 1; l.EntriesDisk = 1; }); }, {"disk-mismatch:"}},
      {"disk-mismatch: the last piece of a split archive, which begins inside an entry of the piece before (zip -s)",
       [] {
         Members members = TwoFiles();
         // Entry 1 belongs to the piece before: its offset of 1000 is a position in that piece,
         // and no local header is written for it here. The case expects the one disk-mismatch for
         // the archive and no local-missing for entry 1.
         members[0].PlaceLocal = false;
         members[0].Central.LocalHeaderOffset = 1000;
         members[1].Central.DiskStart = 1;
         // The second argument is the position at which the local part starts, and "tail of an
         // entry " is 17 bytes long. A change to that text must change the number with it, or
         // entry 2's offset no longer fits.
         const std::string local = "tail of an entry " + testsupport::LocalPart(members, 17);
         std::string directory;
         for (const Member& member : members) directory += testsupport::CentralHeaderBytes(member.Central);
         EndFields end;
         end.DiskNumber = end.StartDisk = 1;
         end.DiskEntries = end.TotalEntries = 2;
         end.CentralSize = static_cast<uint32_t>(directory.size());
         end.CentralOffset = static_cast<uint32_t>(local.size());
         return local + directory + EndRecordBytes(end);
       },
       {"disk-mismatch:"}},
      {"disk-mismatch: a central header whose disk start is 3 (7-Zip: headers error)",
       [] { return Changed(TwoFiles(), [](Members& m) { m[1].Central.DiskStart = 3; }); }, {"disk-mismatch:2"}},
      {"bytes-after: a tape block's zero padding, of severity info (bsdtar writing to a pipe)",
       [] {
         std::string archive = MemberArchive(TwoFiles());
         // Fills the file with zeros to 10,240 bytes in total, which requires an archive shorter
         // than that: the subtraction is unsigned. The expected string carries no severity, so
         // TapePaddingIsInfo is the test that pins the level.
         return archive + std::string(10240 - archive.size(), '\0');
       },
       {"bytes-after:"}},
      {"odd-path: characters Windows refuses (zipdetails warns; a:b names an NTFS alternate data stream)",
       [] { return MemberArchive(NamedFiles({"what?.txt", "x<y>.txt", "dir/a:b.txt", "a|b", "a*b", "say\"hi\""})); },
       {"odd-path:1", "odd-path:2", "odd-path:3", "odd-path:4", "odd-path:5", "odd-path:6"}},
      {"directory-mismatch: a directory entry with a CRC-32 (7-Zip lists a file of that CRC)",
       [] {
         Member dir = StoredMember("dir/", "");
         // Set in both headers alike, so the nonzero CRC-32 of an entry without data is the only
         // oddity and no local-mismatch joins it.
         dir.Central.Crc32 = dir.Local.Crc32 = 0x12345678;
         return MemberArchive({dir});
       },
       {"directory-mismatch:1"}},
      {"directory-mismatch: a directory entry with a compressed size (unzip -t tests its data)",
       [] {
         Member dir = StoredMember("dir/", "");
         dir.Data = "zz";
         // The size matches the two bytes of data placed above, so the entry after or the
         // directory still begins where the sizes say. The uncompressed size stays 0, which leaves
         // the compressed size as the one sign of data in a directory entry.
         dir.Central.CompressedSize = dir.Local.CompressedSize = 2;
         return MemberArchive({dir});
       },
       {"directory-mismatch:1"}},
      {"duplicate-name: a code page 437 name and a UTF-8 name that decode alike (extractors write one file)",
       [] {
         // In code page 437 the byte 0x82 is é, and C3 A9 is é in UTF-8. Only the second entry
         // gets bit 11, so the two names differ as bytes and agree once each is decoded by its own
         // rule. The check has to compare decoded names to find them.
         return Changed(NamedFiles({"caf\x82.txt", "caf\xC3\xA9.txt"}), [](Members& m) { m[1].Central.Flags = m[1].Local.Flags = 0x0800; });
       },
       {"duplicate-name:1,2"}},
      {"duplicate-name: a name cut at NUL (Python, unzip, 7-Zip and bsdtar list a.txt twice)",
       [] { return MemberArchive(NamedFiles({"a.txt", std::string("a.txt\0.exe", 10)})); },
       {"duplicate-name:1,2", "control-in-name:2"}},
      {"duplicate-name-folded: trailing dots and spaces, one file on Windows",
       [] { return MemberArchive(NamedFiles({"report.txt", "report.txt.", "report.txt "})); },
       {"duplicate-name-folded:1,2", "duplicate-name-folded:1,3", "odd-path:2", "odd-path:3"}},
      {"duplicate-name-folded: none for straße and STRASSE, which NTFS and APFS keep apart",
       [] { return MemberArchive(NamedFiles({"stra\xC3\x9F" "e.txt", "STRASSE.txt"})); }, {}},
      {"unsafe-path: an ignored Unicode Path block of version 2 naming /etc/evil (bsdtar -t lists it)",
       [] {
         return Changed(NamedFiles({"safe.txt"}), [](Members& m) {
           std::string block = UnicodeBlock(0x7075, "safe.txt", "/etc/evil");
           // Byte 4 is the block's version, after two bytes of id and two of length. Version 1 is
           // the defined one, so with 2 the block is ignored and the header's name stands. The
           // path in the ignored block is still examined, which is why unsafe-path is expected as
           // well.
           block[4] = 2;
           m[0].Central.Extra = m[0].Local.Extra = block;
         });
       },
       {"unicode-path-ignored:1", "unsafe-path:1"}},
      {"local-mismatch: flag bit 13 in the central header only (7-Zip: headers error)",
       [] { return Changed(TwoFiles(), [](Members& m) { m[1].Central.Flags = 0x2000; }); }, {"local-mismatch:2"}},
      {"extra-malformed: a block whose length runs past the field (Java, bsdtar and zipdetails report it)",
       [] {
         // The block declares 40 bytes and holds 5, in a field of 9 bytes: a reader that trusts
         // the length runs on past the field.
         return Changed(TwoFiles(), [](Members& m) { m[0].Central.Extra = ExtraBlock(0x5455, 40, std::string(5, '\1')); });
       },
       {"extra-malformed:1"}},
      {"extra-malformed: a local field that ends in 3 bytes that hold no block header (PyPI: corrupt extra field)",
       [] {
         // An empty block of 4 bytes, then 3 more, which is one too few for an id and a length.
         // What makes this a finding is that the bytes are not zero: an old APK's zero padding at
         // the end of a local field, in the test of writers' habits, raises nothing.
         return Changed(TwoFiles(), [](Members& m) { m[1].Local.Extra = ExtraBlock(0xCAFE, "") + "abc"; });
       },
       {"extra-malformed:2"}},
      {"extra-duplicate: two Unicode Path blocks in one header (readers pick different ones)",
       [] {
         return Changed(NamedFiles({"a.txt"}), [](Members& m) {
           // The first block names the file as the header does; the second names another one and
           // carries a CRC-32 of 1. Both headers hold the pair, and the finding is expected twice.
           m[0].Central.Extra = m[0].Local.Extra =
               UnicodeBlock(0x7075, "a.txt", "a.txt") + UnicodeBlock(0x7075, "a.txt", "b.txt", 1);
         });
       },
       {"extra-duplicate:1", "extra-duplicate:1"}},
      {"orphan-local: a local header inside a local extra field (7-Zip lists a second entry, evil.sh)",
       [] {
         return Changed(TwoFiles(), [](Members& m) {
           // The hidden header is wrapped in a well-formed block, so the extra field parses and no
           // extra-malformed is expected. A reader that follows the lengths steps over it; only a
           // search for signatures finds it, inside entry 1.
           m[0].Local.Extra = ExtraBlock(0x4141, testsupport::LocalHeaderBytes(LocalFor(StoredMember("evil.sh", "").Central)));
         });
       },
       {"orphan-local:1"}},
      {"data-past-end: compressed data past the directory's start",
       [] { return Changed(TwoFiles(), [](Members& m) { m[1].Central.CompressedSize = m[1].Local.CompressedSize = 5000; }); },
       {"data-past-end:2", "stream-mismatch:2"}},
  };
  for (const Case& c : cases) ExpectFindings(c);
}

// Facts that a zip file states twice, in the central header and in the local header or the
// descriptor, made to disagree. Most cases alter one copy and leave the other. Where the altered
// copy is one a streaming reader depends on, stream-mismatch comes with the finding about the
// copy.
TEST_F(ArchiveChecksTest, RedundantMetadata) {
  const Case cases[] = {
      {"A1: stored in the central header, deflated in the local one",
       [] {
         return Changed(TwoFiles(), [](Members& m) {
           m[0].Local.Method = 8;
           // By this size the next local header is due at 30 + 5 + 4 = 39, but it stands at 41,
           // after the 6 bytes of data that are really there. A streaming reader loses its place,
           // so entry 2 is reported along with entry 1.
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
           // In a Zip64 block the uncompressed size comes before the compressed one. This block
           // therefore gives 6 uncompressed bytes, as the central header does, and 60 compressed
           // ones against the central header's 6. Both fields above are saturated, as they must be
           // for the block to hold both values.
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
           // Two blocks of the same id with different sizes, 6 and 7. Readers may take the first
           // or the last; the finding expected is zip64-mismatch, not the extra-duplicate that two
           // Unicode Path blocks raise.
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
           // The same change as in the version 2 case of the first table, here with a block that
           // names an ordinary file, so no unsafe-path is expected with it.
           block[4] = 2;
           m[0].Central.Extra = m[0].Local.Extra = block;
         });
       },
       {"unicode-path-ignored:1"}},
      {"A3: a Unicode Path block in the central header only, naming another file",
       [] {
         // The block fits the header's name and is obeyed, so the central side calls the entry
         // b.txt while the local header, without a block, still says a.txt. Placing the block in
         // both headers, as other cases do, avoids this disagreement.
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

// Names that systems or extractors read differently, one rule to a case. The members are ordinary
// in other respects, so a finding of another kind means that the name rules have reached further
// than intended.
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
           // The second entry's header name, x.txt, collides with nothing. The duplicate appears
           // only when the name from the block, ä.TXT, is taken and compared with Ä.txt without
           // regard to case, in the letter outside ASCII as well as in the extension.
           m[1].Central.Extra = m[1].Local.Extra = UnicodeBlock(0x7075, "x.txt", "\xC3\xA4.TXT");
         });
       },
       {"duplicate-name-folded:1,2"}},
  };
  for (const Case& c : cases) ExpectFindings(c);
}

// Structures that stand where a reader may or may not look for them: headers outside the listed
// entries, a second end record, a second directory, Zip64 records that disagree. Some
// constructions recur from the first table, so a change in one check can fail a case in both
// tests.
TEST_F(ArchiveChecksTest, StructurePositioning) {
  const Case cases[] = {
      {"C1: a local header hidden in the archive comment",
       [] { return WithComment(TwoFiles(), testsupport::LocalHeaderBytes(LocalFor(StoredMember("hidden", "").Central))); },
       {"orphan-local:"}},
      {"C1: a local header before the first entry",
       [] {
         Members members = TwoFiles();
         const std::string orphan = testsupport::LocalHeaderBytes(members[0].Local) + members[0].Data;
         // The stub is a complete copy of the first member, and the offsets count it, so the
         // directory still points at the real entries. A streaming reader begins at the copy,
         // which the directory does not list.
         return MemberArchive(members, orphan, true);
       },
       {"bytes-before:", "orphan-local:", "stream-mismatch:"}},
      {"C1: data that runs into the next entry (desync)",
       [] {
         return Changed(TwoFiles(), [](Members& m) {
           // Both headers claim 20 compressed bytes where 6 exist. Entry 1 then ends at 30 + 5 +
           // 20 = 55, which is 14 bytes into the local header of entry 2 at 41. As the two headers
           // agree with each other, no local-mismatch is expected.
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
  // An empty list is the usual expectation, but not for every case: where the habit stops a
  // streaming reader, or leaves a gap or another order, the case names that finding. What must
  // stay away is any finding beyond those listed.
  const Case cases[] = {
      {"zip -fz: version needed 45 in one header, 10 in the other",
       [] { return Changed(TwoFiles(), [](Members& m) { m[0].Local.VersionNeeded = 45; }); }, {}},
      {"zip -: bit 3, a local Zip64 block of zeros, a 64-bit descriptor",
       [] {
         Member member = StreamedMember("-", "streamed\n", true, true);
         // A writer to a pipe does not know the sizes when it writes the local header, so the
         // block holds two zeros and the descriptor after the data gives the real values. The
         // saturated fields below make the block count. With bit 3 set, these zeros must not be
         // compared with the central header's sizes.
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
         // Rebuilds the local header from the central one after the edits, so the two agree. The
         // 0xCAFE block is added afterwards, to the local header alone; set earlier, it would be
         // lost with the replaced header.
         meta.Local = LocalFor(meta.Central);
         meta.Local.Extra = ExtraBlock(0xCAFE, "");
         return MemberArchive({meta, StoredMember("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n")});
       },
       {}},
      {"an old APK: zero bytes of alignment at the end of a local extra field",
       [] {
         return Changed(TwoFiles(), [](Members& m) {
           // Three zero bytes are too few for a block header, and the six after the block below
           // would read as one with id 0 and length 0 and leave two over. Both are taken as
           // padding because they are zeros; three bytes "abc" in the same place are
           // extra-malformed.
           m[0].Local.Extra = std::string(3, '\0');
           m[1].Local.Extra = ExtraBlock(0xCAFE, "") + std::string(6, '\0');
         });
       },
       {}},
      {"an APK: 0xD935 alignment in the local extra field only",
       [] {
         // The block holds the alignment, 4, and then padding. It has no counterpart in the
         // central header, and the case expects that not to count as local-mismatch: the two extra
         // fields of an entry may differ.
         return Changed(TwoFiles(), [](Members& m) { m[1].Local.Extra = ExtraBlock(0xD935, Le16(4) + std::string(5, '\0')); });
       },
       {}},
      {"bsdtar: ./ names and directories marked by the Unix mode only",
       [] {
         Members members = NamedFiles({"./", "./dir/", "./dir/a.txt"});
         // The first two members are the directories. NamedFiles gave them one byte of data, so
         // the data, the sizes and the CRC-32 all have to be cleared, or directory-mismatch would
         // be right to appear.
         members[0].Data = members[1].Data = "";
         for (int i = 0; i < 2; ++i) {
           members[i].Central.CompressedSize = members[i].Central.UncompressedSize = 0;
           members[i].Central.Crc32 = 0;
           // The Unix mode stands in the high 16 bits of the external attributes: octal 040755 is
           // a directory with rwxr-xr-x. The MS-DOS directory bit, 0x10, stays clear, and that
           // alone must not be reported for a name that ends in a slash.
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
         // Entry 1 is now the file that stands second. Each central header still points at its own
         // local header, so the order is the only thing to report.
         return testsupport::DirectoryArchive({members[1].Central, members[0].Central}, local);
       },
       {"stream-order:1"}},
      // Padding between entries stops a streaming reader there (Java's
      // ZipInputStream lists the first entry only).
      {"padding without signatures between entries",
       [] { return Changed(TwoFiles(), [](Members& m) { m[0].Descriptor = std::string(37, '\0'); }); },
       {"gap:", "stream-mismatch:2"}},
      {"a local extra field longer than the central one, and a signed descriptor after it",
       [] {
         Member member = StreamedMember("s", "streamed data", true, false);
         // The data starts at 30 + 1 + 13 = 44, counting the local field's 4 + 9 bytes; by the
         // central header, which has no extra field, it would start at 31. With 13 bytes of data
         // and a 16-byte descriptor the next entry begins at 73. A span computed from the central
         // field or without the descriptor would report a gap or an overlap.
         member.Local.Extra = ExtraBlock(0x5455, std::string(9, '\1'));
         return MemberArchive({member, StoredMember("t", "t")});
       },
       {}},
  };
  for (const Case& c : cases) ExpectFindings(c);
}

// The tables compare only a check's name and its entries. This test pins the rest of one finding:
// the level, the byte range and the full wording of the message, so a change to that wording has
// to be made here too.
TEST_F(ArchiveChecksTest, FindingsSayWhereAndWhat) {
  UseArchive(Changed(TwoFiles(), [](Members& m) { m[1].Local.Method = 8; }));
  ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
  const std::vector<checks::Finding> findings = checks::CheckArchive(Opened);
  // Fatal on purpose: findings[0] below must exist.
  ASSERT_EQ(findings.size(), 1u);
  const checks::Finding& finding = findings[0];
  EXPECT_EQ(finding.Check, checks::CheckId::LocalMismatch);
  EXPECT_EQ(finding.Level, checks::Severity::Error);
  EXPECT_EQ(finding.Entries, std::vector<uint64_t>{2});
  // The second local header starts after the first's 30 + 5 + 6 bytes.
  ASSERT_EQ(finding.Ranges.size(), 2u);
  EXPECT_EQ(finding.Ranges[0].Start, 41u);
  EXPECT_EQ(finding.Ranges[0].End, 41u + 30 + 5);
  EXPECT_EQ(finding.Message,
            "The local header of entry 2 \"b.txt\" differs from its central header in method (8, central 0): a "
            "streaming reader and a directory reader see the entry differently.");
}

TEST_F(ArchiveChecksTest, FindingsBeyondTheLimitAreCounted) {
  // All 150 entries share one name, so the findings include the duplicate check's as well. The
  // loop below therefore counts unsafe-path findings by their check instead of using the size of
  // the whole list.
  UseArchive(MemberArchive(NamedFiles(std::vector<std::string>(150, "../same"))));
  ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
  const std::vector<checks::Finding> findings = checks::CheckArchive(Opened);
  std::size_t unsafe = 0;
  for (const checks::Finding& f : findings) unsafe += f.Check == checks::CheckId::UnsafePath ? 1 : 0;
  // The extra one is the closing finding, which belongs to the same check and says how many were
  // left out. With 150 names and 50 reported as not listed, the limit in force is 100.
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
         // The altered file stands first but is listed second, so the finding has to carry number
         // 2. It would be 1 if entries were numbered in the order of the second pass.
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
         // The outer data starts right after its 35-byte header and is itself a local header with
         // its data, without the deflate block of QuotedOverlap. The expected overlap reads 2,1
         // because the entry that starts first is named first. A streaming reader steps over the
         // outer data as a whole and does not meet the inner entry, hence stream-mismatch:1.
         inner.Central.LocalHeaderOffset = static_cast<uint32_t>(outerHeader.size());
         return testsupport::DirectoryArchive({inner.Central, outer.Central}, outerHeader + innerBytes);
       },
       {"nested-archive:2", "overlap:2,1", "stream-mismatch:1"}},
  };
  for (const Case& c : cases) ExpectFindings(c);
}

// 50,000 entries: their records take more than a huge page, which the checks
// map apart from the heap. The duplicates of early names at the end of the
// directory are still found.
TEST_F(ArchiveChecksTest, ManyEntries) {
  // Entry numbers run one ahead of the names: f1 is entry 2 and f2 is entry 3. The two names added
  // at the end become entries 50001 and 50002, the first an exact duplicate and the second equal
  // only without regard to case. The count still fits the end record's 16 bits.
  std::vector<std::string> names;
  for (int k = 0; k < 50000; ++k) names.push_back("f" + std::to_string(k));
  names.push_back("f1");
  names.push_back("F2");
  UseArchive(MemberArchive(NamedFiles(names)));
  ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
  // Nothing sorts the expected list here, as ExpectFindings does, so it stands in byte order
  // already: "-" comes before ":", which puts duplicate-name-folded ahead of duplicate-name.
  EXPECT_EQ(Summary(checks::CheckArchive(Opened)),
            (std::vector<std::string>{"duplicate-name-folded:3,50002", "duplicate-name:2,50001"}));
}

// A flood of signatures in the bytes before the archive costs a constant
// number of reads per 64 KiB block, whatever the signatures are: a fake end
// record, whose targets lie elsewhere, costs a compare, and reads to follow
// them are paid from a budget that grows with the blocks; a flood of local
// header signatures builds no finding past the cap.
TEST_F(ArchiveChecksTest, FloodsCostAFewReadsPerBlock) {
  constexpr std::size_t Flood = 4 << 20;
  EndFields fake;
  fake.CentralOffset = 0x7FFF0000;  // far from every block
  fake.CentralSize = 1;
  std::string fakeEnd = EndRecordBytes(fake);
  std::string fakeEnds;
  // Adds whole records only: at 22 bytes each, 190,650 of them fit into the 4 MiB. Their offsets
  // rise by 4096 each time, about 781 million in all, so starting from 0x7FFF0000 the 32-bit field
  // does not wrap and no two records share a target.
  while (fakeEnds.size() + fakeEnd.size() <= Flood) {
    fakeEnds += fakeEnd;
    // Each one points somewhere else, so that no window holds two targets.
    fake.CentralOffset += 4096;
    fakeEnd = EndRecordBytes(fake);
  }
  std::string locals;
  while (locals.size() < Flood) locals += "PK\3\4";
  struct Flooded {
    const char* Label;
    std::string Stub;
  };
  const Flooded floods[] = {{"fake end records", fakeEnds}, {"local header signatures", locals}};
  for (const Flooded& flood : floods) {
    SCOPED_TRACE(flood.Label);
    UseArchive(MemberArchive(TwoFiles(), flood.Stub, true));
    ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
    const auto counting = std::make_shared<testsupport::CountingSource>(Opened.Source);
    // The counter goes in after OpenArchive, wrapped around the source that was opened, so only
    // the reads of the checks are counted.
    Opened.Source = counting;
    const std::vector<checks::Finding> findings = checks::CheckArchive(Opened);
    const std::size_t blocks = Flood / (64 * 1024);
    // 4 MiB are 64 blocks of 64 KiB, which allows 4 x 64 + 64 = 320 reads. Following each fake
    // record with even one read would take far more than that.
    EXPECT_LE(counting->Reads, 4 * blocks + 64) << counting->Reads << " reads for " << blocks << " blocks";
    // With 100 findings kept per check this allows 204, however many of the 1,048,576 local header
    // signatures the second flood holds.
    EXPECT_LE(findings.size(), 2 * checks::FindingsKeptPerCheck + 4);
  }
}

// directory-bounds says which bound fails: short, long, a header past the
// stated end, a size that wraps.
TEST_F(ArchiveChecksTest, DirectoryBoundsSayWhich) {
  // A change to the layout and a part of the message it must lead to. The tables can't tell these
  // cases apart, since each of them is just directory-bounds there.
  struct Bound {
    std::function<void(Layout&)> Change;
    std::string Said;
  };
  const Bound cases[] = {
      {[](Layout& l) { l.SizeChange = -1; }, "is short: its central headers end 1 byte later"},
      {[](Layout& l) { l.SizeChange = 1; }, "is long: it runs 1 byte into the end-of-central-directory records"},
      {[](Layout& l) {
         l.SizeChange = -51;
         l.Counted = 1;
         l.AfterDirectory = "padding!";
       },
       "A central header stands at"},
      {[](Layout& l) {
         l.Zip64 = true;
         l.Zip64Size = ~uint64_t{0} - 40;
       },
       "wraps past the largest 64-bit offset"},
  };
  for (const Bound& c : cases) {
    SCOPED_TRACE(c.Said);
    UseArchive(LaidOut(c.Change));
    ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
    const std::vector<checks::Finding> findings = checks::CheckArchive(Opened);
    // Searches by check, because the archive with a central header past the stated end raises
    // other findings too, and their order is not what this test is about. The result is tested
    // against end() with a fatal assertion before it is dereferenced.
    const auto bound = std::find_if(findings.begin(), findings.end(), [](const checks::Finding& f) {
      return f.Check == checks::CheckId::DirectoryBounds;
    });
    ASSERT_NE(bound, findings.end());
    EXPECT_NE(bound->Message.find(c.Said), std::string::npos) << bound->Message;
  }
}

// A source that keeps the ranges it is told will be read soon.
struct HintedSource : testsupport::WrappedSource {
  using WrappedSource::WrappedSource;
  // Only records the ranges; nothing is fetched and the hint is not handed on to the wrapped
  // source. Reads still go their usual way, so the findings do not depend on the hints.
  void Prefetch(std::span<const zipdir::SourceRange> ranges) override {
    Hinted.insert(Hinted.end(), ranges.begin(), ranges.end());
  }
  // True when one hinted range holds the whole stretch. Two neighbouring ranges that cover it only
  // together do not count.
  bool Covers(uint64_t offset, uint64_t length) const {
    return std::any_of(Hinted.begin(), Hinted.end(), [&](const zipdir::SourceRange& range) {
      return static_cast<uint64_t>(range.Offset) <= offset &&
             offset + length <= static_cast<uint64_t>(range.Offset + range.Length);
    });
  }
  std::vector<zipdir::SourceRange> Hinted;
};

// The checks tell the source where the local headers stand before they read
// them, in directory order and in the pass in offset order alike, so that a
// source whose reads cost a round trip can fetch them together.
TEST_F(ArchiveChecksTest, LocalHeadersAreHintedBeforeTheyAreRead) {
  // The first file's 70,000 bytes are more than a 64 KiB window, so its header at 0 lies far from
  // the others at 70031 and 70064. Listed as ccc, a, bb, the last two stand below a header already
  // read and wait for the pass in offset order; the hints of both passes are thus needed for the
  // test to succeed.
  Members members = {StoredMember("a", std::string(70000, 'a')), StoredMember("bb", "2"), StoredMember("ccc", "3")};
  UseArchive(InDirectoryOrder(members, {2, 0, 1}));
  ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
  const auto hinted = std::make_shared<HintedSource>(Opened.Source);
  Opened.Source = hinted;
  // The directory lists them in another order than they stand: that alone.
  EXPECT_EQ(Summary(checks::CheckArchive(Opened)), std::vector<std::string>{"stream-order:1"});
  // Works the offsets out again from the members, in file order, from 30 bytes of header, the name
  // and the data. This holds because these members have neither an extra field nor a descriptor;
  // adding one would require counting it here.
  uint64_t offset = 0;
  for (const Member& member : members) {
    EXPECT_TRUE(hinted->Covers(offset, 30 + member.Local.Name.size())) << member.Local.Name;
    offset += 30 + member.Local.Name.size() + member.Data.size();
  }
}

// bsdtar pads what it writes to a pipe with zeros to a multiple of 10,240
// bytes: that is bytes-after of severity info. Other bytes after the end
// record, or zeros that do not end at a multiple, stay a warning.
TEST_F(ArchiveChecksTest, TapePaddingIsInfo) {
  const std::string archive = MemberArchive(TwoFiles());
  struct Padded {
    std::string After;
    checks::Severity Level;
  };
  // The second case has the same total length as the first, 10,240 bytes, but ends in "x", so the
  // length alone must not lower the severity. The third is all zeros and stops short of a
  // multiple, so zeros alone must not either.
  const Padded cases[] = {
      {std::string(10240 - archive.size(), '\0'), checks::Severity::Info},
      {std::string(10240 - archive.size() - 1, '\0') + "x", checks::Severity::Warning},
      {std::string(100, '\0'), checks::Severity::Warning},
  };
  for (const Padded& c : cases) {
    UseArchive(archive + c.After);
    ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
    const std::vector<checks::Finding> findings = checks::CheckArchive(Opened);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].Check, checks::CheckId::BytesAfter);
    EXPECT_EQ(findings[0].Level, c.Level) << findings[0].Message;
  }
}

// The watcher's answer is whether to go on: true for the first four calls, false from the fifth.
// The pointer is the context given with the function and must point at an int, which the test
// reads afterwards to see how often it was asked.
bool StopAtTheFifthCall(void* calls) { return ++*static_cast<int*>(calls) < 5; }

// The break reaches the checks through their watcher: they stop within a
// window read or 4,096 entries, with what they found so far.
TEST_F(ArchiveChecksTest, TheWatcherStopsTheChecks) {
  std::vector<std::string> names;
  for (int k = 0; k < 20000; ++k) names.push_back("../" + std::to_string(k));
  UseArchive(MemberArchive(NamedFiles(names)));
  ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
  // The run without a watcher shows the full number first: 20,000 unsafe paths less the 100 kept.
  // Only against that does the smaller number below prove that the checks stopped early.
  EXPECT_EQ(checks::CheckArchive(Opened).back().Message, "19900 more findings of this check are not listed.");
  int watcherCalls = 0;
  const std::vector<checks::Finding> stopped = checks::CheckArchive(Opened, {StopAtTheFifthCall, &watcherCalls});
  // The walk reads the directory and the local headers through one window
  // each, 4 KiB then 64 KiB at a time: the fifth read, the directory's
  // second of 64 KiB, comes after about 1,300 of the 20,000 headers.
  EXPECT_EQ(watcherCalls, 5);
  // The figure follows from the window sizes. The first two directory reads bring 4,096 + 65,536 =
  // 69,632 bytes. Headers of 46 bytes plus names such as "../7" or "../1000" take 51,890 bytes for
  // the first thousand and 53 each after that, so 1,334 whole headers fit; less the 100 kept,
  // 1,234 remain. Other window sizes or names change this number.
  EXPECT_EQ(stopped.back().Message, "1234 more findings of this check are not listed.");
}

TEST_F(ArchiveChecksTest, CountTakenModulo65536) {
  // One more than 65,536, so the 16-bit count field can hold only 65537 mod 65536 = 1. The names
  // are empty to keep the directory small.
  std::vector<CentralEntry> entries(65537, testsupport::NamedEntry(""));
  // Without local headers every entry is local-missing; the count is what matters.
  UseArchive(testsupport::DirectoryArchive(entries));
  ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
  // Confirms that the opened archive really goes by the wrapped count. If opening worked out the
  // true number by itself, the mismatch tested below would not arise.
  ASSERT_EQ(Opened.Directory.Entries, 1u);
  const std::vector<checks::Finding> findings = checks::CheckArchive(Opened);
  ASSERT_FALSE(findings.empty());
  // The count finding has to come first, ahead of the local-missing ones that the entries raise.
  EXPECT_EQ(findings[0].Check, checks::CheckId::CountMismatch);
  EXPECT_NE(findings[0].Message.find("65537 central headers, but the end-of-central-directory record counts 1, the count taken modulo 65,536"),
            std::string::npos)
      << findings[0].Message;
}

}  // namespace
}  // namespace readertest
