// The walk of local headers over byte-exact archives: where it starts, where
// each entry's data ends (stated sizes, inflating, the data descriptor), and
// where and why it ends; the reads it asks of its source.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_sources.h"
#include "tests/support/zip_fixture.h"
#include "zipdir/local_file.h"
#include "zipdir/local_walk.h"

namespace {

using testsupport::DataDescriptor;
using testsupport::DeflatedMember;
using testsupport::ExtraBlock;
using testsupport::Le64;
using testsupport::LocalHeaderBytes;
using testsupport::Member;
using testsupport::MemberArchive;
using testsupport::StoredMember;
using testsupport::StreamedMember;
using zipdir::DataEndBy;
using zipdir::WalkOutcome;
using zipdir::WalkStop;
using Members = std::vector<Member>;

// What Walk keeps of one entry. The name is copied into a string of its own, because Walk hands
// the same WalkedEntry to the next call and the result outlives the walk.
struct Seen {
  std::string Name;
  int64_t Position;
  int64_t DataEnd;
  int64_t End;
  DataEndBy By;
  uint32_t Crc32;
  uint64_t CompressedSize;
  uint64_t UncompressedSize;
};

// The entries in walk order and the state the walk was left in. Outcome, Stop and EndPosition have
// no initial value here, so a result is usable once Walk has filled it.
struct WalkResult {
  std::vector<Seen> Entries;
  WalkOutcome Outcome;
  WalkStop Stop;
  int64_t EndPosition;
  std::string Description;
  std::size_t Reads = 0;
};

// Uses EXPECT, not ASSERT, since a gtest ASSERT cannot stand in a function that returns a value. A
// failed open therefore marks the test as failed and still returns to the caller.
std::shared_ptr<zipdir::ByteSource> SourceOver(const testsupport::TempFile& file) {
  std::unique_ptr<zipdir::ByteSource> source;
  EXPECT_EQ(zipdir::OpenLocalFile(file.Path, source), 0);
  return std::shared_ptr<zipdir::ByteSource>(std::move(source));
}

// Runs one whole walk over the bytes, written to a temporary file first. The limits go in before
// StartLocalWalk, and what the tests compare is copied out before the file, the source and the
// walk are destroyed on return.
WalkResult Walk(const std::string& bytes, zipdir::WalkLimits limits = {}) {
  testsupport::TempFile file(bytes);
  testsupport::CountingSource source(SourceOver(file));
  zipdir::LocalWalk walk;
  walk.Limits = limits;
  zipdir::StartLocalWalk(walk, source);
  WalkResult result;
  zipdir::WalkedEntry entry;
  while (zipdir::NextLocalEntry(walk, entry)) {
    // The values are matched to Seen's fields by order, so a field added or moved there has to be
    // added or moved here too.
    result.Entries.push_back({std::string(entry.Local.Name), entry.Position, entry.DataEnd, entry.End, entry.EndBy,
                              entry.Crc32, entry.CompressedSize, entry.UncompressedSize});
  }
  EXPECT_FALSE(zipdir::NextLocalEntry(walk, entry));  // an ended walk stays ended
  result.Outcome = walk.Outcome;
  result.Stop = walk.Stop;
  result.EndPosition = walk.EndPosition;
  result.Description = zipdir::DescribeWalkEnd(walk);
  // Taken last, so the count also covers the start of the walk and the extra call after its end.
  result.Reads = source.Reads;
  return result;
}

// Keeps the walk's order, so one comparison checks how many entries were seen, which ones, and in
// what sequence.
std::vector<std::string> Names(const WalkResult& result) {
  std::vector<std::string> names;
  for (const Seen& seen : result.Entries) names.push_back(seen.Name);
  return names;
}

// Where the directory of MemberArchive(members) begins.
int64_t DirectoryStart(Members members) {
  // For TwoFiles this is 81: 30 + 5 + 6 for the first entry and 30 + 5 + 5 for the second.
  return static_cast<int64_t>(testsupport::LocalPart(members, 0).size());
}

// The tests below compute with these lengths: the second local header is at 41 and the directory
// at 81.
Members TwoFiles() { return {StoredMember("a.txt", "alpha\n"), StoredMember("b.txt", "beta\n")}; }

// The line numbers keep the text from being one repeated string. The loop overshoots and the cut
// makes the size exact: Text(500) builds 16 lines of 502 characters and drops the last two.
std::string Text(std::size_t size) {
  std::string text;
  for (std::size_t k = 0; text.size() < size; ++k) text += "line " + std::to_string(k) + " of a text that deflates\n";
  return text.substr(0, size);
}

// EndPosition is where the record the walk could not take begins, not where the bytes ran out: a
// file cut at 78, inside the data of entry 2, still ends at 41.
struct Case {
  const char* Label;
  std::string Archive;
  std::vector<std::string> Names;
  WalkOutcome Outcome;
  WalkStop Stop;
  int64_t EndPosition;
};

TEST(LocalWalk, WhereAndWhyItEnds) {
  const std::string two = MemberArchive(TwoFiles());
  const int64_t second = 30 + 5 + 6;  // entry 2's local header
  const int64_t directory = DirectoryStart(TwoFiles());
  Members gap = TwoFiles();
  // These entries have bit 3 clear, so their stated sizes end the data. Bytes put in the
  // descriptor's place land at 41, where the walk expects the next header.
  gap[0].Descriptor = std::string(16, '\0');
  Members unexpected = TwoFiles();
  // The values are the right ones for the entry, yet the walk does not look for a descriptor
  // unless bit 3 is set, so even a correct one is unknown bytes.
  unexpected[0].Descriptor = DataDescriptor(unexpected[0].Central.Crc32, 6, 6);
  // With entry 2 at 41, the cuts leave 2 of its 5 data bytes (file length 78), 12 of its 30 header
  // bytes (53) and 2 of its 5 name bytes (73). The empty file counts as unknown bytes, not as
  // truncated, since no entry was ever begun.
  const Case cases[] = {
      {"two stored entries", two, {"a.txt", "b.txt"}, WalkOutcome::Directory, WalkStop::CentralHeader, directory},
      {"an archive of no entries", testsupport::EndRecordBytes({}), {}, WalkOutcome::Directory,
       WalkStop::EndRecord, 0},
      {"local headers and no directory, the file ending after the last entry", two.substr(0, directory),
       {"a.txt", "b.txt"}, WalkOutcome::Truncated, WalkStop::EndsBetweenEntries, directory},
      {"cut inside the data of entry 2", two.substr(0, second + 30 + 5 + 2), {"a.txt"}, WalkOutcome::Truncated,
       WalkStop::EndsInData, second},
      {"cut inside the local header of entry 2", two.substr(0, second + 12), {"a.txt"}, WalkOutcome::Truncated,
       WalkStop::EndsInHeader, second},
      {"cut inside the name of entry 2", two.substr(0, second + 32), {"a.txt"}, WalkOutcome::Truncated,
       WalkStop::EndsInNameOrExtra, second},
      {"16 zero bytes between two entries", MemberArchive(gap), {"a.txt"}, WalkOutcome::UnknownBytes,
       WalkStop::NotLocalHeader, second},
      {"a data descriptor after data whose bit 3 is clear", MemberArchive(unexpected), {"a.txt"},
       WalkOutcome::UnknownBytes, WalkStop::NotLocalHeader, second},
      {"bytes that hold no local header", std::string(5000, 'x') + "PK\3\4" + std::string(40, '\xFF'), {},
       WalkOutcome::UnknownBytes, WalkStop::NoLocalHeader, 0},
      {"an empty file", "", {}, WalkOutcome::UnknownBytes, WalkStop::NoLocalHeader, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    const WalkResult result = Walk(c.Archive);
    EXPECT_EQ(Names(result), c.Names);
    EXPECT_EQ(result.Outcome, c.Outcome);
    EXPECT_EQ(result.Stop, c.Stop);
    EXPECT_EQ(result.EndPosition, c.EndPosition);
  }
}

// Compares the exact wording, so a change to the text of DescribeWalkEnd has to be made here as
// well.
TEST(LocalWalk, SaysWhereItEnded) {
  const std::string two = MemberArchive(TwoFiles());
  EXPECT_EQ(Walk(two).Description, "at the central directory.");
  // The whole local part is 81 bytes, so 80 leaves 4 of the 5 data bytes. The message numbers
  // entries from 1.
  EXPECT_EQ(Walk(two.substr(0, 80)).Description, "the file ends inside the data of entry 2 (5 bytes stated).");
  Members gap = TwoFiles();
  gap[0].Descriptor = std::string(16, '\0');
  EXPECT_EQ(Walk(MemberArchive(gap)).Description, "at bytes that are no local header.");
}

// A stub before the archive holds the signature's bytes by chance, followed
// by no method the format knows: the walk starts at the first plausible header.
TEST(LocalWalk, StartsAfterDataBeforeTheArchive) {
  // The false signature is at 700. Four zero bytes fill its version and flags, which puts 0xFFFF
  // at offset 8, the method field. The stub is 1010 bytes long, and that is where the first real
  // header must be found.
  const std::string stub = std::string(700, '\x90') + "PK\3\4" + std::string(4, '\0') + "\xFF\xFF" + std::string(300, 'z');
  const WalkResult result = Walk(MemberArchive(TwoFiles(), stub, true));
  EXPECT_EQ(Names(result), (std::vector<std::string>{"a.txt", "b.txt"}));
  // A failed EXPECT goes on, so this ASSERT is what keeps the next line from indexing an empty
  // vector.
  ASSERT_FALSE(result.Entries.empty());
  EXPECT_EQ(result.Entries[0].Position, static_cast<int64_t>(stub.size()));
  EXPECT_EQ(result.Outcome, WalkOutcome::Directory);
}

// The data of a stored entry holds the descriptor's signature; its sizes are
// not the distance walked, so the walk goes on to the real descriptor.
TEST(LocalWalk, StoredDataHoldingADescriptorSignature) {
  // The first signature is 5 bytes in, and the size after it reads as 0x01010101, not 5. The
  // second is 27 bytes in, and its size field falls on the real descriptor's signature. Neither
  // matches, so the data runs its full 35 bytes.
  const std::string data = "head PK\x07\x08" + std::string(12, '\x01') + " tail PK\x07\x08 end";
  Members members = {StreamedMember("s.bin", data, true, false), StoredMember("next", "n")};
  const WalkResult result = Walk(MemberArchive(members));
  ASSERT_EQ(Names(result), (std::vector<std::string>{"s.bin", "next"}));
  const Seen& streamed = result.Entries[0];
  EXPECT_EQ(streamed.By, DataEndBy::Descriptor);
  EXPECT_EQ(streamed.DataEnd, 30 + 5 + static_cast<int64_t>(data.size()));
  // A signature, a CRC and two sizes of 4 bytes each.
  EXPECT_EQ(streamed.End, streamed.DataEnd + 16);
  EXPECT_EQ(streamed.CompressedSize, data.size());
  EXPECT_EQ(streamed.Crc32, testsupport::Crc32Of(data));
  EXPECT_EQ(result.Outcome, WalkOutcome::Directory);
}

// A deflate stream marks its own last block, so inflating finds the end without searching for a
// descriptor, and yields the sizes and the CRC on the way.
TEST(LocalWalk, DeflatedDataWithBit3IsInflatedToItsEnd) {
  const std::string text = Text(20000);
  Member deflated = DeflatedMember("text.txt", text, true);
  const std::size_t compressed = deflated.Data.size();
  const WalkResult result = Walk(MemberArchive({deflated, StoredMember("after", "x")}));
  ASSERT_EQ(Names(result), (std::vector<std::string>{"text.txt", "after"}));
  const Seen& seen = result.Entries[0];
  EXPECT_EQ(seen.By, DataEndBy::Inflating);
  EXPECT_EQ(seen.DataEnd, 30 + 8 + static_cast<int64_t>(compressed));
  EXPECT_EQ(seen.CompressedSize, compressed);
  EXPECT_EQ(seen.UncompressedSize, text.size());
  EXPECT_EQ(seen.Crc32, testsupport::Crc32Of(text));
  EXPECT_EQ(result.Outcome, WalkOutcome::Directory);
}

// Each case changes one part of the same entry: the descriptor's form, the length of the file, the
// deflate data, or whether a descriptor is there.
TEST(LocalWalk, DeflatedDataWithBit3ThatEndsTheWalk) {
  const std::string text = Text(5000);
  Member deflated = DeflatedMember("text.txt", text, true);
  const std::string whole = MemberArchive({deflated});
  const int64_t dataStart = 30 + 8;
  const int64_t dataEnd = dataStart + static_cast<int64_t>(deflated.Data.size());

  Member unsigned32 = deflated;
  // Without its signature the descriptor is 12 bytes. Reaching the directory shows that the walk
  // stepped over exactly those.
  unsigned32.Descriptor = DataDescriptor(deflated.Central.Crc32, deflated.Data.size(), text.size(), false, false);
  const WalkResult plain = Walk(MemberArchive({unsigned32}));
  EXPECT_EQ(Names(plain), std::vector<std::string>{"text.txt"});
  EXPECT_EQ(plain.Outcome, WalkOutcome::Directory);

  // The cut falls 10 bytes before the end of the data, while EndPosition is 0, the start of the
  // entry that could not be finished.
  const WalkResult cut = Walk(whole.substr(0, static_cast<std::size_t>(dataEnd - 10)));
  EXPECT_EQ(cut.Stop, WalkStop::EndsInDeflatedData);
  EXPECT_EQ(cut.Outcome, WalkOutcome::Truncated);
  EXPECT_EQ(cut.EndPosition, 0);

  Member damaged = deflated;
  // Deflate reads bits from the lowest up: bit 0 marks the last block and bits 1 and 2 give the
  // type, here binary 11.
  damaged.Data[0] = '\xFF';  // a block type of 3, which deflate does not have
  EXPECT_EQ(Walk(MemberArchive({damaged})).Stop, WalkStop::DamagedDeflate);

  Member noDescriptor = deflated;
  // The central directory now follows the data at once. Inflating has fixed the end, so the walk
  // knows that what stands there is no descriptor and does not search on.
  noDescriptor.Descriptor.clear();
  const WalkResult missing = Walk(MemberArchive({noDescriptor}));
  EXPECT_EQ(missing.Stop, WalkStop::NoDescriptor);
  EXPECT_EQ(missing.Outcome, WalkOutcome::UnknownBytes);

  // Six bytes past the data leave the descriptor's signature and half of its CRC.
  EXPECT_EQ(Walk(whole.substr(0, static_cast<std::size_t>(dataEnd + 6))).Stop, WalkStop::EndsInDescriptor);
}

// Stored data has no end mark of its own, so without a descriptor the search runs through the
// directory to the end of the file. That makes it truncated, where the deflated entry above ended
// at unknown bytes.
TEST(LocalWalk, StoredDataWithBit3AndNoDescriptor) {
  Member streamed = StreamedMember("s", "stored data", true, false);
  streamed.Descriptor.clear();
  const WalkResult result = Walk(MemberArchive({streamed}));
  EXPECT_TRUE(result.Entries.empty());
  EXPECT_EQ(result.Stop, WalkStop::EndsBeforeDescriptor);
  EXPECT_EQ(result.Outcome, WalkOutcome::Truncated);
}

// The descriptor's sizes 8 bytes wide, as a local Zip64 block announces.
TEST(LocalWalk, WideDescriptorAfterALocalZip64Block) {
  Member streamed = StreamedMember("-", "streamed by zip -", true, true);
  streamed.Local.Extra = ExtraBlock(0x0001, Le64(0) + Le64(0));
  // 0xFFFFFFFF in a 4-byte size field says that the value is in the Zip64 block. The zeros there
  // are placeholders, as the sizes come after the data.
  streamed.Local.CompressedSize = streamed.Local.UncompressedSize = 0xFFFFFFFF;
  const WalkResult result = Walk(MemberArchive({streamed}));
  ASSERT_EQ(result.Entries.size(), 1u);
  // Signature 4, CRC 4 and two sizes of 8 bytes.
  EXPECT_EQ(result.Entries[0].End - result.Entries[0].DataEnd, 24);
  EXPECT_EQ(result.Entries[0].UncompressedSize, 17u);
}

// A Zip64 descriptor (8-byte sizes) after an entry without a local Zip64
// block, as some writers make: its first 16 bytes read as a 4-byte one too,
// and the record after the 24 bytes says which it is.
TEST(LocalWalk, WideDescriptorWithoutALocalZip64Block) {
  // Both kinds are tried because their data ends are found differently, by inflating and by
  // searching for the descriptor.
  for (const bool deflated : {false, true}) {
    SCOPED_TRACE(deflated ? "deflated" : "stored");
    Member streamed = deflated ? DeflatedMember("w", Text(500), true) : StreamedMember("w", "wide sizes", true, true);
    // For the 10 stored bytes, a reading with 4-byte sizes takes 10 and then 0, the upper half of
    // the same number. Only after 24 bytes does the header of "b" follow.
    streamed.Descriptor = testsupport::DataDescriptor(streamed.Central.Crc32, streamed.Data.size(),
                                                      streamed.Central.UncompressedSize, true, true);
    const WalkResult result = Walk(MemberArchive({streamed, StoredMember("b", "b")}));
    ASSERT_EQ(Names(result), (std::vector<std::string>{"w", "b"}));
    EXPECT_EQ(result.Entries[0].End - result.Entries[0].DataEnd, 24);
    EXPECT_EQ(result.Outcome, WalkOutcome::Directory);
  }
}

// Past the bound of inflated bytes, and for encrypted data, which cannot be
// inflated, the descriptor says where the data ends.
TEST(LocalWalk, DescriptorInPlaceOfInflating) {
  const std::string text = Text(300000);
  const std::string archive = MemberArchive({DeflatedMember("big.txt", text, true), StoredMember("b", "b")});
  // The bound of 1000 is far below the 300000 bytes of text, so inflating is given up and the
  // descriptor is searched for.
  const WalkResult bounded = Walk(archive, zipdir::WalkLimits{1000, 0});
  ASSERT_EQ(Names(bounded), (std::vector<std::string>{"big.txt", "b"}));
  EXPECT_EQ(bounded.Entries[0].By, DataEndBy::Descriptor);
  // The second walk has the default limits, so the end found by the descriptor is checked against
  // the one found without the bound.
  EXPECT_EQ(bounded.Entries[0].DataEnd, Walk(archive).Entries[0].DataEnd);

  Member encrypted = DeflatedMember("secret", text, true);
  encrypted.Central.Flags |= 0x0001;
  // Just the flag is set and the data is still plain deflate, which would inflate. The result
  // below therefore shows that the flag alone turns the walk to the descriptor.
  encrypted.Local.Flags |= 0x0001;
  const WalkResult result = Walk(MemberArchive({encrypted}));
  ASSERT_EQ(result.Entries.size(), 1u);
  EXPECT_EQ(result.Entries[0].By, DataEndBy::Descriptor);
}

TEST(LocalWalk, Zip64SizesInTheLocalHeader) {
  Member member = StoredMember("z", "zip64 sized");
  member.Local.CompressedSize = member.Local.UncompressedSize = 0xFFFFFFFF;
  // Both sizes are 11, the length of the stored text, so this case does not tell apart the order
  // of the two values in the block.
  member.Local.Extra = ExtraBlock(0x0001, Le64(11) + Le64(11));
  const WalkResult result = Walk(MemberArchive({member}));
  ASSERT_EQ(result.Entries.size(), 1u);
  EXPECT_EQ(result.Entries[0].CompressedSize, 11u);
  EXPECT_EQ(result.Outcome, WalkOutcome::Directory);
}

// A stored entry with bit 3 whose data holds a descriptor of the distance
// walked so far and a local header: a streaming reader takes the descriptor
// as the data's end, and sees the entry hidden behind it.
TEST(LocalWalk, AFakeDescriptorEndsTheDataEarly) {
  const std::string hidden = LocalHeaderBytes(testsupport::LocalFor(StoredMember("evil.txt", "evil").Central)) + "evil";
  const std::string head = "safe";
  // The false descriptor stands 4 bytes in and states 4 bytes with the CRC of "safe", so it
  // matches the distance walked. The hidden header follows directly, where the next entry is
  // expected.
  const std::string data = head + DataDescriptor(testsupport::Crc32Of(head), head.size(), head.size()) + hidden;
  const WalkResult result = Walk(MemberArchive({StreamedMember("safe.txt", data, true, false)}));
  ASSERT_EQ(Names(result), (std::vector<std::string>{"safe.txt", "evil.txt"}));
  EXPECT_EQ(result.Entries[0].CompressedSize, 4u);
}

// A stored entry with bit 3 over a megabyte of descriptor signatures whose
// sizes never match: each costs a compare, not a read.
TEST(LocalWalk, ReadsAConstantNumberOfTimesPerBlock) {
  // 262144 signatures in 1 MiB. Inside the run the size field after a signature is itself a
  // signature, 0x08074B50 or about 134 million, more than the distance walked.
  std::string flood;
  while (flood.size() < (1u << 20)) flood += "PK\x07\x08";
  const WalkResult result = Walk(MemberArchive({StreamedMember("flood", flood, true, false)}));
  ASSERT_EQ(result.Entries.size(), 1u);
  EXPECT_EQ(result.Entries[0].By, DataEndBy::Descriptor);
  // The flood is 16 blocks of 64 KiB, so the bound is 36 reads. One read for each signature would
  // exceed it by far.
  EXPECT_LE(result.Reads, 2 * (flood.size() / (64 * 1024)) + 4);
}

// With a plan, the reads ask for no bytes past the planned ranges that hold
// them: a source that fetched the ranges serves every read of a plain archive.
TEST(LocalWalk, ReadsStayInsideThePlan) {
  Members members;
  // Each entry's data is longer than 64 KiB, so a read that ran on from a header by a full buffer
  // would leave the plan and be counted.
  for (int k = 0; k < 20; ++k) members.push_back(StoredMember("entry" + std::to_string(k), std::string(100000, 'd')));
  const std::string archive = MemberArchive(members);
  testsupport::TempFile file(archive);
  std::vector<zipdir::SourceRange> plan;
  Members laid = members;
  // Called for what it writes into laid, the offset of each local header, which the loop below
  // reads.
  testsupport::LocalPart(laid, 0);
  for (const Member& member : laid) {
    const int64_t at = member.Central.LocalHeaderOffset;
    // The 30 fixed bytes, 7 for the longest names, entry10 to entry19, and 16 more that fall
    // inside the data.
    plan.push_back({at, 30 + 7 + 16});
  }
  // The fixed part of the first central header: the walk has to read at this place to learn that
  // the entries are over.
  plan.push_back({static_cast<int64_t>(testsupport::LocalPart(laid, 0).size()), 46});
  struct PlanSource : testsupport::WrappedSource {
    using WrappedSource::WrappedSource;
    // A read is inside when one single range holds it whole, up to and including its end; one that
    // spans two ranges counts as outside. The read is passed on either way, so the walk runs on
    // and the test judges the count at the end.
    zipdir::CountedRead ReadAt(int64_t position, void* buffer, std::size_t count) override {
      bool inside = false;
      for (const zipdir::SourceRange& range : *Plan) {
        inside = inside || (position >= range.Offset &&
                            position + static_cast<int64_t>(count) <= range.Offset + range.Length);
      }
      Outside += inside ? 0 : 1;
      return Inner->ReadAt(position, buffer, count);
    }
    const std::vector<zipdir::SourceRange>* Plan = nullptr;
    int Outside = 0;
  } source(SourceOver(file));
  // Has to come before StartLocalWalk, because ReadAt follows this pointer on its first call.
  source.Plan = &plan;
  zipdir::LocalWalk walk;
  walk.Plan = plan;
  zipdir::StartLocalWalk(walk, source);
  zipdir::WalkedEntry entry;
  int walked = 0;
  while (zipdir::NextLocalEntry(walk, entry)) ++walked;
  EXPECT_EQ(walked, 20);
  EXPECT_EQ(walk.Outcome, WalkOutcome::Directory);
  EXPECT_EQ(source.Outside, 0);
}

TEST(LocalWalk, TheScreensRecordFromALocalHeader) {
  Member member = DeflatedMember("caf\xC3\xA9.txt", Text(3000), true);
  // Set in the local header alone, so finding it in the record shows that the time was taken from
  // there.
  member.Local.Time = 0x7A21;
  testsupport::TempFile file(MemberArchive({member}));
  auto source = SourceOver(file);
  zipdir::LocalWalk walk;
  zipdir::StartLocalWalk(walk, *source);
  zipdir::WalkedEntry walked;
  ASSERT_TRUE(zipdir::NextLocalEntry(walk, walked));
  zipdir::EntryRecord record;
  zipdir::MakeWalkRecord(walked, record);
  EXPECT_EQ(record.Header.Signature, 0x04034B50u);
  EXPECT_EQ(record.Header.Time, 0x7A21);
  EXPECT_EQ(record.Header.Method, 8);
  // A local header has neither external attributes nor a comment, so the record has zeros for
  // them.
  EXPECT_EQ(record.Header.ExternalAttr, 0u);
  EXPECT_EQ(record.Header.CommentLength, 0);
  // With bit 3 these values come from the walk over the data, and are compared with what the
  // central header and the member hold.
  EXPECT_EQ(record.Header.Crc32, member.Central.Crc32);
  EXPECT_EQ(record.UncompressedSize, 3000u);
  EXPECT_EQ(record.CompressedSize, member.Data.size());
  EXPECT_TRUE(record.NameIsUtf8);  // valid UTF-8 with a byte above 127: no host says otherwise
  EXPECT_EQ(record.Name.View(), "caf\xC3\xA9.txt");
}

}  // namespace
