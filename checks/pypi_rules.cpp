#include "checks/pypi_rules.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "checks/header_reads.h"
#include "checks/keyed_hash.h"
#include "zipdir/byte_order.h"
#include "zipdir/extra_blocks.h"
#include "zipdir/format.h"
#include "zipdir/local_walk.h"
#include "zipdir/utf8_text.h"

namespace checks {

namespace {

using zipdir::BytesOf;
using zipdir::Le16At;
using zipdir::Le32At;
using zipdir::Le64At;

// A header's name, by its keyed hash, and the sizes it states: the names are
// held against each other once the pass has read them all, sorted by hash
// (a key drawn per run, so that no archive can aim at a collision; names of
// one hash are read again and compared before they count as one).
struct NameRecord {
  uint64_t Hash = 0;
  int64_t Position = 0;  // of the header
  uint64_t CompressedSize = 0;
  uint64_t UncompressedSize = 0;
};

struct RecordPass {
  CheckState& State;
  int64_t Position = 0;
  std::vector<NameRecord> Locals{};
  std::vector<NameRecord> Centrals{};
  uint64_t CentralCount = 0;
  int64_t CentralStart = -1;
  int64_t CentralEnd = -1;
  int64_t Zip64EndPosition = -1;
  bool LocatorSeen = false;
  uint64_t Zip64Entries = 0, Zip64DiskEntries = 0, Zip64Size = 0, Zip64Offset = 0;
  std::size_t Broken = 0;
  bool Ended = false;  // the pass read up to the end record
};

void Rule(RecordPass& pass, std::vector<ByteRange> ranges, const std::string& rule) {
  ++pass.Broken;
  AddFinding(pass.State, CheckId::PypiRule, {}, std::move(ranges), "PyPI rejects " + rule + ".");
}

void Rule(RecordPass& pass, ByteRange range, const std::string& rule) { Rule(pass, std::vector<ByteRange>{range}, rule); }

ByteRange At(int64_t position, std::size_t length) {
  return ByteRange{static_cast<uint64_t>(position), static_cast<uint64_t>(position) + length};
}

// What the bytes of a name hold: a control byte, a byte above 0x7F.
struct NameBytes {
  bool Control = false;
  bool High = false;
};

NameBytes BytesIn(std::string_view name) {
  NameBytes found;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    found.Control |= byte < 0x20 || byte == 0x7F;
    found.High |= byte > 0x7F;
  }
  return found;
}

// The local extra field: blocks that fit it, no trailing bytes too few for
// a block header, no Zip64 or Unicode Path block twice, a Zip64 block of 0,
// 8, 16, 24 or 28 bytes that holds the sizes the header saturates.
void CheckLocalExtra(RecordPass& pass, const zipdir::LocalEntry& local, int64_t at) {
  std::string_view field = local.ExtraField;
  const ByteRange range = At(at, field.size());
  int zip64 = 0, unicode = 0;
  bool malformed = false;
  while (!field.empty()) {
    if (field.size() < 4) {
      malformed = true;
      break;
    }
    const uint16_t id = Le16At(BytesOf(field), 0);
    const std::size_t size = Le16At(BytesOf(field), 2);
    if (size > field.size() - 4) {
      malformed = true;
      break;
    }
    if (id == zipdir::Zip64ExtraId) {
      ++zip64;
      const bool lengthKnown = size == 0 || size == 8 || size == 16 || size == 24 || size == 28;
      const std::size_t needed = 8 * ((local.Header.UncompressedSize == zipdir::Saturated32 ? 1 : 0) +
                                      (local.Header.CompressedSize == zipdir::Saturated32 ? 1 : 0));
      if (!lengthKnown || size < needed) {
        Rule(pass, range, "a local Zip64 block of " + Decimal(size) +
                              " bytes: it must be 0, 8, 16, 24 or 28 bytes and hold the sizes it replaces");
      }
    }
    if (id == zipdir::UnicodePathExtraId) ++unicode;
    field.remove_prefix(4 + size);
  }
  if (malformed) Rule(pass, range, "a local extra field whose blocks do not fit it (malformed)");
  if (zip64 > 1) Rule(pass, range, "a local extra field that holds the Zip64 block (0x0001) twice");
  if (unicode > 1) Rule(pass, range, "a local extra field that holds the Unicode Path block (0x7075) twice");
}

void CheckName(RecordPass& pass, std::string_view name, ByteRange range, const char* where, bool needsUtf8,
               bool marked) {
  const NameBytes bytes = BytesIn(name);
  if (bytes.Control) Rule(pass, range, std::string("a ") + where + " with a byte 0x00-0x1F or 0x7F");
  // An ASCII name is UTF-8 whatever its mark.
  if (!needsUtf8 || !bytes.High) return;
  if (!zipdir::IsUtf8(name)) {
    Rule(pass, range, std::string("a ") + where + " that is not UTF-8");
  } else if (!marked) {
    Rule(pass, range, std::string("a ") + where + " with a byte above 0x7F without flag bit 11 (UTF-8)");
  }
}

// A local header at the pass's position; false where the pass cannot go on.
bool LocalRecord(RecordPass& pass) {
  LocalRead read;
  ReadLocalEntry(pass.State.Local, static_cast<uint64_t>(pass.Position), read);
  if (!read.Present) {
    Rule(pass, At(pass.Position, 30), "a local header cut short by the end of the file");
    return false;
  }
  const zipdir::LocalEntry& local = read.Entry;
  const int64_t at = pass.Position;
  const int64_t nameAt = at + static_cast<int64_t>(zipdir::LocalHeaderSize);
  const bool utf8 = (local.Header.Flags & zipdir::Utf8Flag) != 0;
  CheckName(pass, local.Name, At(nameAt, local.Name.size()), "local name", true, utf8);
  if (local.Extra.HasUnicodePath && local.Extra.UnicodePathData.size() >= 5) {
    const std::string_view unicode = local.Extra.UnicodePathData.substr(5);
    CheckName(pass, unicode, At(nameAt + static_cast<int64_t>(local.Name.size()), local.ExtraField.size()),
              "Unicode Path name", true, true);
  }
  CheckLocalExtra(pass, local, nameAt + static_cast<int64_t>(local.Name.size()));
  if ((local.Header.Flags & zipdir::DescriptorFlag) != 0) {
    Rule(pass, At(at, 30), "a local header with flag bit 3 (sizes in a data descriptor)");
    return false;
  }
  const uint64_t dataStart = read.DataStart;
  pass.Locals.push_back(
      NameRecord{KeyedHash(zipdir::LocalShownName(local)), at, local.CompressedSize, local.UncompressedSize});
  const auto fileSize = static_cast<uint64_t>(pass.State.Bounds.FileSize);
  if (local.CompressedSize > fileSize - std::min(dataStart, fileSize)) {
    Rule(pass, At(at, 30), "a local header whose data runs past the end of the file");
    return false;
  }
  pass.Position = static_cast<int64_t>(dataStart + local.CompressedSize);
  return true;
}

bool CentralRecord(RecordPass& pass) {
  zipdir::CentralEntry central;
  if (!ReadCentralEntry(pass.State.Central, pass.Position, 0, central)) {
    Rule(pass, At(pass.Position, 46), "a central header cut short by the end of the file");
    return false;
  }
  const int64_t at = pass.Position;
  if (pass.CentralStart < 0) pass.CentralStart = at;
  ++pass.CentralCount;
  CheckName(pass, central.StoredName, At(at + 46, central.StoredName.size()), "central name", false, false);
  if (central.Header.CommentLength != 0) Rule(pass, At(at, 46), "an entry comment");
  pass.Centrals.push_back(NameRecord{KeyedHash(central.ShownName()), at, central.CompressedSize,
                                     central.UncompressedSize});
  pass.Position = pass.CentralEnd = central.End;
  return true;
}

bool Zip64EndRecord(RecordPass& pass) {
  const std::string_view bytes = WindowBytes(pass.State.Local, pass.Position, zipdir::Zip64EndRecordSize);
  if (bytes.size() < zipdir::Zip64EndRecordSize) {
    Rule(pass, At(pass.Position, bytes.size()), "a Zip64 end record cut short by the end of the file");
    return false;
  }
  const uint8_t* record = BytesOf(bytes);
  const uint64_t size = Le64At(record, 4);
  if (size != 44) Rule(pass, At(pass.Position, 56), "a Zip64 end record whose size field is not 44");
  pass.Zip64DiskEntries = Le64At(record, 24);
  pass.Zip64Entries = Le64At(record, 32);
  pass.Zip64Size = Le64At(record, 40);
  pass.Zip64Offset = Le64At(record, 48);
  if (pass.Zip64DiskEntries != pass.Zip64Entries) {
    Rule(pass, At(pass.Position, 56), "a Zip64 end record whose entries on this disk differ from its total");
  }
  pass.Zip64EndPosition = pass.Position;
  const uint64_t room = static_cast<uint64_t>(pass.State.Bounds.FileSize - pass.Position);
  if (size > room - std::min<uint64_t>(room, 12)) return false;
  pass.Position += static_cast<int64_t>(12 + size);
  return true;
}

// The end record: its values against the central headers it covers, and
// what follows its comment.
void EndRecord(RecordPass& pass) {
  const std::string_view bytes = WindowBytes(pass.State.Local, pass.Position, zipdir::EndRecordSize);
  const ByteRange range = At(pass.Position, zipdir::EndRecordSize);
  if (bytes.size() < zipdir::EndRecordSize) {
    Rule(pass, range, "an end record cut short by the end of the file");
    return;
  }
  const uint8_t* record = BytesOf(bytes);
  const uint16_t diskEntries = Le16At(record, 8), entries = Le16At(record, 10);
  const uint32_t size = Le32At(record, 12), offset = Le32At(record, 16);
  const uint16_t commentLength = Le16At(record, 20);
  const bool zip64 = pass.Zip64EndPosition >= 0;
  if (zip64 && !pass.LocatorSeen) Rule(pass, range, "an end record after a Zip64 end record without its locator");
  if (diskEntries != entries) Rule(pass, range, "an end record whose entries on this disk differ from its total");
  const uint64_t count = zip64 && entries == 0xFFFF ? pass.Zip64Entries : entries;
  const uint64_t statedSize = zip64 && size == zipdir::Saturated32 ? pass.Zip64Size : size;
  const uint64_t statedOffset = zip64 && offset == zipdir::Saturated32 ? pass.Zip64Offset : offset;
  const int64_t start = pass.CentralStart >= 0 ? pass.CentralStart : pass.Zip64EndPosition >= 0 ? pass.Zip64EndPosition
                                                                                                 : pass.Position;
  const uint64_t held = pass.CentralStart >= 0 ? static_cast<uint64_t>(pass.CentralEnd - pass.CentralStart) : 0;
  if (count != pass.CentralCount || statedSize != held || statedOffset != static_cast<uint64_t>(start)) {
    Rule(pass, range, "an end record whose count, offset or size differs from the central headers it covers");
  }
  const auto after = static_cast<uint64_t>(pass.Position) + zipdir::EndRecordSize + commentLength;
  const auto fileSize = static_cast<uint64_t>(pass.State.Bounds.FileSize);
  if (after < fileSize) Rule(pass, ByteRange{after, fileSize}, "bytes after the end record's comment");
}

void WalkRecords(RecordPass& pass) {
  const int64_t size = pass.State.Bounds.FileSize;
  uint64_t records = 0;
  while (pass.Position < size) {
    WatchEntry(pass.State, static_cast<std::size_t>(records++));
    const std::string_view bytes = WindowBytes(pass.State.Local, pass.Position, 4);
    const uint32_t signature = bytes.size() == 4 ? Le32At(BytesOf(bytes), 0) : 0;
    if (signature == zipdir::LocalSignature && pass.CentralStart < 0) {
      if (!LocalRecord(pass)) return;
    } else if (signature == zipdir::CentralSignature && pass.Zip64EndPosition < 0) {
      if (!CentralRecord(pass)) return;
    } else if (signature == zipdir::Zip64EndSignature && pass.Zip64EndPosition < 0) {
      if (!Zip64EndRecord(pass)) return;
    } else if (signature == zipdir::Zip64LocatorSignature && !pass.LocatorSeen) {
      pass.LocatorSeen = true;
      pass.Position += static_cast<int64_t>(zipdir::Zip64LocatorSize);
    } else if (signature == zipdir::EndSignature) {
      EndRecord(pass);
      pass.Ended = true;
      return;
    } else {
      Rule(pass, At(pass.Position, 4),
           "4 bytes at " + Decimal(static_cast<uint64_t>(pass.Position)) +
               ", where a record should begin, that are no record's signature (data before the archive, a gap, "
               "or a data descriptor)");
      return;
    }
  }
  Rule(pass, std::vector<ByteRange>{}, "a file without an end record");
}

// A function object, so that the sort inlines it.
constexpr auto ByHash = [](const NameRecord& a, const NameRecord& b) {
  return a.Hash != b.Hash ? a.Hash < b.Hash : a.Position < b.Position;
};

// The names of two headers of one hash, read again: equal or not.
bool SameLocalName(RecordPass& pass, int64_t first, int64_t second) {
  LocalRead read;
  ReadLocalEntry(pass.State.Local, static_cast<uint64_t>(first), read);
  const std::string name(read.Present ? zipdir::LocalShownName(read.Entry) : std::string_view());
  ReadLocalEntry(pass.State.Local, static_cast<uint64_t>(second), read);
  return read.Present && zipdir::LocalShownName(read.Entry) == name;
}

bool SameCentralName(RecordPass& pass, int64_t first, int64_t second) {
  zipdir::CentralEntry entry;
  if (!ReadCentralEntry(pass.State.Central, first, 0, entry)) return false;
  const std::string name(entry.ShownName());
  return ReadCentralEntry(pass.State.Central, second, 0, entry) && entry.ShownName() == name;
}

// Each run of one name among sorted records past the first is a duplicate;
// marks[i] says that record i shares its name with another.
template <typename Same>
std::vector<bool> ReportTwice(RecordPass& pass, const std::vector<NameRecord>& sorted, Same same, const char* rule) {
  std::vector<bool> twice(sorted.size(), false);
  for (std::size_t at = 1; at < sorted.size(); ++at) {
    if (sorted[at].Hash != sorted[at - 1].Hash || !same(pass, sorted[at - 1].Position, sorted[at].Position)) continue;
    twice[at] = twice[at - 1] = true;
    Rule(pass, At(sorted[at].Position, 30), rule);
  }
  return twice;
}

// Whether two of records share a hash: a table of the hashes with open
// addressing, at most half full, indexed by their top bits (the keyed hash
// mixes every bit), 0 marking a free slot.
bool AnyHashTwice(const std::vector<NameRecord>& records) {
  int bits = 4;
  while ((std::size_t{1} << bits) < 2 * records.size()) ++bits;
  std::vector<uint64_t> table(std::size_t{1} << bits, 0);
  const std::size_t mask = table.size() - 1;
  bool zeroSeen = false;
  for (const NameRecord& record : records) {
    if (record.Hash == 0) {
      if (zeroSeen) return true;
      zeroSeen = true;
      continue;
    }
    for (std::size_t slot = static_cast<std::size_t>(record.Hash >> (64 - bits));; slot = (slot + 1) & mask) {
      if (table[slot] == record.Hash) return true;
      if (table[slot] == 0) {
        table[slot] = record.Hash;
        break;
      }
    }
  }
  return false;
}

void CompareSizes(RecordPass& pass, const NameRecord& local, const NameRecord& central) {
  if (local.CompressedSize != central.CompressedSize || local.UncompressedSize != central.UncompressedSize) {
    Rule(pass, At(central.Position, 46), "a local header whose sizes differ from the central header of its name");
  }
}

// Each central header against the local header of its name, the records
// sorted by hash.
void MatchSorted(RecordPass& pass, const std::vector<bool>& localTwice) {
  const std::vector<NameRecord>& locals = pass.Locals;
  std::vector<bool> matched(locals.size(), false);
  for (const NameRecord& central : pass.Centrals) {
    const auto local = std::lower_bound(locals.begin(), locals.end(), central,
                                        [](const NameRecord& a, const NameRecord& b) { return a.Hash < b.Hash; });
    if (local == locals.end() || local->Hash != central.Hash) {
      Rule(pass, At(central.Position, 46), "a central name with no local header before it");
      continue;
    }
    const auto index = static_cast<std::size_t>(local - locals.begin());
    for (std::size_t same = index; same < locals.size() && locals[same].Hash == central.Hash; ++same) {
      matched[same] = true;
    }
    // Of a name twice among the local headers, that rule is the finding.
    if (!localTwice[index]) CompareSizes(pass, *local, central);
  }
  // Where the pass stopped early, the central headers it did not reach are
  // no finding of their own.
  if (pass.Ended && std::find(matched.begin(), matched.end(), false) != matched.end()) {
    Rule(pass, std::vector<ByteRange>{}, "a local header whose name no central header has");
  }
}

// The local names against each other, the central ones against each other,
// and each central header against the local header of its name. Most
// archives list their central headers in the order of the local ones, each
// name once: that is seen without sorting the records.
void CompareNames(RecordPass& pass) {
  std::vector<NameRecord>& locals = pass.Locals;
  std::vector<NameRecord>& centrals = pass.Centrals;
  const bool localsTwice = AnyHashTwice(locals);
  const bool centralsTwice = AnyHashTwice(centrals);
  bool inOrder = !localsTwice && !centralsTwice && locals.size() == centrals.size();
  for (std::size_t at = 0; inOrder && at < locals.size(); ++at) inOrder = locals[at].Hash == centrals[at].Hash;
  if (inOrder) {
    for (std::size_t at = 0; at < locals.size(); ++at) CompareSizes(pass, locals[at], centrals[at]);
    return;
  }
  std::sort(locals.begin(), locals.end(), ByHash);
  std::sort(centrals.begin(), centrals.end(), ByHash);
  const std::vector<bool> localTwice = ReportTwice(pass, locals, SameLocalName, "a name twice among the local headers");
  ReportTwice(pass, centrals, SameCentralName, "a name twice among the central headers");
  MatchSorted(pass, localTwice);
}

}  // namespace

void CheckPypiRules(CheckState& state) {
  RecordPass pass{state};
  // Room for the names the directory counts, as far as the file can hold
  // their headers.
  const uint64_t room = static_cast<uint64_t>(state.Bounds.FileSize) / zipdir::CentralHeaderSize;
  const auto names = static_cast<std::size_t>(std::min<uint64_t>(state.Opened.Directory.Entries, room));
  pass.Locals.reserve(names);
  pass.Centrals.reserve(names);
  WalkRecords(pass);
  CompareNames(pass);
  const std::size_t broken = pass.Broken;
  AddFinding(state, CheckId::PypiVerdict, {}, {},
             broken == 0 ? std::string("PyPI accepts this archive: it breaks none of the rules of its upload check.")
                         : "PyPI rejects this archive: it breaks " + Decimal(broken) +
                               (broken == 1 ? " rule" : " rules") + " of its upload check.");
}

}  // namespace checks
