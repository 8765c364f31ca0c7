// --check=pypi over byte-exact archives: each row breaks one rule of PyPI's
// upload check and says which reader sees the archive otherwise; the rule is
// an error finding that names it, and the verdict follows. Without the rules
// the same archives give no pypi finding.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "checks/archive_checks.h"
#include "tests/checks/findings_summary.h"
#include "tests/support/zip_fixture.h"
#include "tests/zipdir/reader_fixture.h"
#include "zipdir/archive_opening.h"

namespace {

using testsupport::DirectoryArchive;
using testsupport::EndFields;
using testsupport::ExtraBlock;
using testsupport::LocalFor;
using testsupport::Member;
using testsupport::MemberArchive;
using testsupport::StoredMember;
using testsupport::StreamedMember;
using Members = std::vector<Member>;

using checkstest::Changed;
using checkstest::TwoFiles;

// The named member, its local and central headers alike.
Member Named(const std::string& name, uint16_t flags = 0) {
  // StoredMember returns a member whose two headers are already built, so flags set in the central
  // header afterwards do not reach the local one.
  Member member = StoredMember(name, "data");
  member.Central.Flags = flags;
  // Rebuilt from the central header once the flags are in it. Without this step a row with bit 11
  // would carry the bit in the directory alone, and the local name would still be judged as
  // unmarked.
  member.Local = LocalFor(member.Central);
  return member;
}

// Two plain files whose end record states the given counts, while the directory still holds two
// central headers. Unequal arguments break the rule on this disk against the total; equal ones
// other than 2, such as 3 and 3, break just the rule on the headers covered.
std::string WithCounts(uint16_t diskEntries, uint16_t totalEntries) {
  std::string archive = MemberArchive(TwoFiles());
  // An end record without a comment is 22 bytes and comes last, so its start is found by counting
  // back from the end of the file.
  const std::size_t end = archive.size() - 22;
  // The entries on this disk are the 16-bit field at offset 8 of the record and the total is the
  // one at offset 10. Replacing two bytes by two keeps every other offset as it was.
  archive.replace(end + 8, 2, testsupport::Le16(diskEntries));
  archive.replace(end + 10, 2, testsupport::Le16(totalEntries));
  return archive;
}

// Two files, a Zip64 end record (of size field recordSize, extensible data
// after it) and, with locator, its locator, then the end record.
std::string WithZip64End(uint64_t recordSize, bool locator) {
  // recordSize must be at least 44: the padding below is recordSize - 44 bytes, and a smaller
  // value would wrap round to a huge unsigned length.
  Members members = TwoFiles();
  const std::string local = testsupport::LocalPart(members, 0);
  std::string directory;
  for (const Member& member : members) directory += testsupport::CentralHeaderBytes(member.Central);
  testsupport::Zip64EndFields zip64;
  zip64.RecordSize = recordSize;
  zip64.DiskEntries = zip64.TotalEntries = 2;
  zip64.CentralSize = directory.size();
  zip64.CentralOffset = local.size();
  // The Zip64 end record directly follows the directory, so this sum is its offset, which the
  // locator has to state.
  const uint64_t position = local.size() + directory.size();
  // The plain end record repeats the true counts, size and offset instead of the all-ones markers
  // that send a reader to the Zip64 record, so both records describe the same directory.
  EndFields end;
  end.DiskEntries = end.TotalEntries = 2;
  end.CentralSize = static_cast<uint32_t>(directory.size());
  end.CentralOffset = static_cast<uint32_t>(local.size());
  // The size field of a Zip64 end record leaves out its first 12 bytes, so 44 stands for the fixed
  // 56 bytes with nothing after them. A recordSize of 52 adds 52 - 44 = 8 bytes of 'x' as
  // extensible data.
  return local + directory + testsupport::Zip64EndRecordBytes(zip64) + std::string(recordSize - 44, 'x') +
         (locator ? testsupport::Zip64LocatorBytes(position) : "") + testsupport::EndRecordBytes(end);
}

// One row of the table. An empty Rules also means that the verdict must be acceptance; the test
// has no separate field for it.
struct Case {
  const char* Label;
  std::string Archive;
  std::vector<std::string> Rules;  // the rules broken, as the findings name them
};

class PypiRulesTest : public readertest::ReaderTest {
 protected:
  // Returns the broken rules, sorted, and checks on the way that there is exactly one verdict.
  // accepted is written only when a verdict is found, so the caller has to give it a starting
  // value.
  std::vector<std::string> RulesOf(const std::vector<checks::Finding>& findings, bool& accepted) {
    std::vector<std::string> rules;
    int verdicts = 0;
    for (const checks::Finding& finding : findings) {
      if (finding.Check == checks::CheckId::PypiVerdict) {
        ++verdicts;
        accepted = finding.Message.rfind("PyPI accepts", 0) == 0;
      }
      if (finding.Check != checks::CheckId::PypiRule) continue;
      EXPECT_EQ(finding.Message.rfind("PyPI rejects ", 0), 0u) << finding.Message;
      // Cuts off the 13 characters of "PyPI rejects " and the one character that closes the
      // message. For the rule "an entry comment" the message has 13 + 16 + 1 = 30 characters, and
      // substr(13, 16) gives the rule back.
      rules.push_back(finding.Message.substr(13, finding.Message.size() - 14));
    }
    EXPECT_EQ(verdicts, 1);
    std::sort(rules.begin(), rules.end());
    return rules;
  }
};

TEST_F(PypiRulesTest, EachRuleAsAnErrorFinding) {
  Members mutated = TwoFiles();
  const std::string plain = MemberArchive(TwoFiles());
  // Offsets in the expected texts follow from the layout: the first entry is a 30-byte header, the
  // 5 bytes of "a.txt" and the 6 of "alpha\n", so what comes after its data starts at 41. A change
  // to TwoFiles moves that number.
  const Case cases[] = {
      {"two plain files: accepted", plain, {}},
      {"a stub before the archive (unzip and Python read it, a registry that reads from byte 0 does not)",
       MemberArchive(TwoFiles(), "MZ stub!", true),
       {"4 bytes at 0, where a record should begin, that are no record's signature (data before the archive, a gap, "
        "or a data descriptor)"}},
      {"16 zero bytes between two entries (ZipInputStream lists 1 of 2)",
       Changed(TwoFiles(), [](Members& m) { m[0].Descriptor = std::string(16, '\0'); }),
       {"4 bytes at 41, where a record should begin, that are no record's signature (data before the archive, a "
        "gap, or a data descriptor)"}},
      {"a stored entry with flag bit 3 (unzip takes the central sizes, a streaming reader the descriptor)",
       MemberArchive({StreamedMember("s", "data", true, false), StoredMember("t", "t")}),
       {"a local header with flag bit 3 (sizes in a data descriptor)"}},
      {"a control byte in the name (a terminal obeys it)", MemberArchive({Named("a\x1b[2Jb")}),
       {"a central name with a byte 0x00-0x1F or 0x7F", "a local name with a byte 0x00-0x1F or 0x7F"}},
      {"a code page 437 name without bit 11 (decoded as cp437 by unzip, as bytes by others)",
       MemberArchive({Named("caf\x82.txt")}), {"a local name that is not UTF-8"}},
      {"a UTF-8 name without bit 11 (shown as code page 437 by readers that follow the mark)",
       MemberArchive({Named("caf\xC3\xA9.txt")}), {"a local name with a byte above 0x7F without flag bit 11 (UTF-8)"}},
      {"a UTF-8 name with bit 11: accepted", MemberArchive({Named("caf\xC3\xA9.txt", 0x0800)}), {}},
      {"a local extra block that runs past the field (Java and bsdtar report it)",
       Changed(TwoFiles(), [](Members& m) { m[0].Local.Extra = ExtraBlock(0x5455, 9, "abc"); }),
       {"a local extra field whose blocks do not fit it (malformed)"}},
      {"two Unicode Path blocks in one local header (readers pick different ones)",
       Changed(TwoFiles(),
               [](Members& m) {
                 // The blocks have the same id but offer different names, so the name a reader
                 // shows depends on which block it takes.
                 m[0].Local.Extra = testsupport::UnicodeBlock(0x7075, "a.txt", "a.txt") +
                                    testsupport::UnicodeBlock(0x7075, "a.txt", "evil.txt");
               }),
       {"a local extra field that holds the Unicode Path block (0x7075) twice"}},
      {"a local Zip64 block of 12 bytes",
       Changed(TwoFiles(), [](Members& m) { m[0].Local.Extra = ExtraBlock(0x0001, std::string(12, '\0')); }),
       {"a local Zip64 block of 12 bytes: it must be 0, 8, 16, 24 or 28 bytes and hold the sizes it replaces"}},
      {"local sizes other than the central ones (a streaming reader reads other data)",
       Changed(TwoFiles(), [](Members& m) { m[1].Local.UncompressedSize = 9; }),
       {"a local header whose sizes differ from the central header of its name"}},
      {"a local header that no central header lists (ZipInputStream lists it, unzip does not)",
       [] {
         // The local part holds both entries but the directory is given only the first central
         // header, which leaves b.txt without one.
         Members members = TwoFiles();
         const std::string local = testsupport::LocalPart(members, 0);
         return DirectoryArchive({members[0].Central}, local);
       }(),
       {"a local header whose name no central header has"}},
      {"a name twice (readers keep the first, the last or both)",
       MemberArchive({StoredMember("a.txt", "one"), StoredMember("a.txt", "two")}),
       {"a name twice among the central headers", "a name twice among the local headers"}},
      {"an entry comment", Changed(TwoFiles(), [](Members& m) { m[0].Central.Comment = "note"; }),
       {"an entry comment"}},
      {"entries on this disk other than the total (7-Zip and unzip differ on the count)", WithCounts(1, 2),
       {"an end record whose entries on this disk differ from its total"}},
      {"a count one too high (Python lists 2, and a reader that trusts the count 3)", WithCounts(3, 3),
       {"an end record whose count, offset or size differs from the central headers it covers"}},
      {"a Zip64 end record with extensible data (Python 3.11 cannot open it)", WithZip64End(52, true),
       {"a Zip64 end record whose size field is not 44"}},
      {"a Zip64 end record without its locator (readers that look for the locator miss the Zip64 record)",
       WithZip64End(44, false), {"an end record after a Zip64 end record without its locator"}},
      {"bytes after the end record's comment (readers that scan from the end find another end)", plain + "junk",
       {"bytes after the end record's comment"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    UseArchive(c.Archive);
    // Every row must still open, since the rules are run on an opened archive. A failure here ends
    // the whole test, not just the row.
    ASSERT_EQ(zipdir::OpenArchive(Opened), zipdir::StatusOk);
    bool accepted = false;
    const std::vector<checks::Finding> findings = checks::CheckArchive(Opened, {}, checks::PypiSettings());
    // The table is const and its rules stand in reading order, so a copy is sorted to match the
    // sorted list from RulesOf.
    std::vector<std::string> expected = c.Rules;
    std::sort(expected.begin(), expected.end());
    // Has to come before the next check, because RulesOf is what sets accepted.
    EXPECT_EQ(RulesOf(findings, accepted), expected);
    EXPECT_EQ(accepted, expected.empty());
    // PypiAccepts must agree with the verdict's message: both are held to the same expectation.
    EXPECT_EQ(checks::PypiAccepts(findings), expected.empty());
    // The same archive with default settings: neither a rule nor a verdict may show up unless the
    // PyPI settings are passed.
    for (const checks::Finding& finding : checks::CheckArchive(Opened)) {
      EXPECT_NE(finding.Check, checks::CheckId::PypiRule);
      EXPECT_NE(finding.Check, checks::CheckId::PypiVerdict);
    }
  }
}

// A file cut short has no end record: the rules still give a verdict.
TEST_F(PypiRulesTest, AFileWithoutAnEndRecordIsRejected) {
  // The first entry takes 41 bytes, so a cut at 50 falls 9 bytes into the local header of b.txt,
  // well before the directory.
  UseArchive(MemberArchive(TwoFiles()).substr(0, 50));
  const zipdir::ZipStatus status = zipdir::OpenArchive(Opened);
  ASSERT_TRUE(checks::EndRecordMissing(Opened, status));
  // Starts as true so that the last check passes only if a rejecting verdict has overwritten it.
  bool accepted = true;
  const std::vector<checks::Finding> findings = checks::CheckUnopenedArchive(Opened, {}, checks::PypiSettings());
  EXPECT_FALSE(RulesOf(findings, accepted).empty());
  EXPECT_FALSE(accepted);
}

}  // namespace
