#include "checks/duplicate_names.h"

#include <algorithm>
#include <array>
#include <string>

#include "checks/name_checks.h"
#include "checks/name_text.h"
#include "checks/written_name.h"
#include "zipdir/format.h"

namespace checks {

namespace {

struct ReadName {
  std::string Shown;
  ByteRange Range;
};

// The entry's header was read whole in the walk; read again it gives the same.
ReadName NameOf(CheckState& state, const EntryCheckRecord& record) {
  zipdir::CentralEntry central;
  if (!ReadCentralEntry(state.Central, static_cast<int64_t>(record.CentralPosition),
                        state.Opened.Location.BytesBeforeArchive, central)) {
    central = zipdir::CentralEntry{};
  }
  const uint64_t start = record.CentralPosition + zipdir::CentralHeaderSize;
  return ReadName{WrittenName(central), ByteRange{start, start + central.Header.NameLength}};
}

// Calls confirm(first, other) for each entry of a run of equal keys and the
// run's first entry in directory order.
template <typename Key, typename Confirm>
void ForEachEqualRun(EntryCheckRecord* begin, EntryCheckRecord* end, Key key, Confirm confirm) {
  std::sort(begin, end, [&](const EntryCheckRecord& a, const EntryCheckRecord& b) {
    return key(a) != key(b) ? key(a) < key(b) : a.Index < b.Index;
  });
  for (EntryCheckRecord* runStart = begin; runStart < end;) {
    EntryCheckRecord* runEnd = runStart + 1;
    while (runEnd < end && key(*runEnd) == key(*runStart)) ++runEnd;
    for (EntryCheckRecord* other = runStart + 1; other < runEnd; ++other) confirm(*runStart, *other);
    runStart = runEnd;
  }
}

// The name of a run's first entry, read once for the whole run: reading it
// again beside each other entry would move the window back and forth.
struct FirstName {
  uint32_t Index = UINT32_MAX;
  ReadName Name;
};

const ReadName& NameOfFirst(CheckState& state, FirstName& cache, const EntryCheckRecord& first) {
  if (cache.Index != first.Index) {
    cache.Name = NameOf(state, first);
    cache.Index = first.Index;
  }
  return cache.Name;
}

void ConfirmSameName(CheckState& state, FirstName& cache, const EntryCheckRecord& first,
                     const EntryCheckRecord& other) {
  const ReadName& a = NameOfFirst(state, cache, first);
  const ReadName b = NameOf(state, other);
  if (a.Shown != b.Shown) return;
  AddFinding(state, CheckId::DuplicateName, {first.Index + 1ULL, other.Index + 1ULL}, {a.Range, b.Range},
             "Entries " + Decimal(first.Index + 1ULL) + " and " + Decimal(other.Index + 1ULL) +
                 " are both written as " + NameText(a.Shown) +
                 ": an extractor writes one file, and readers keep the first, the last or both.");
}

void ConfirmFoldedName(CheckState& state, FirstName& cache, const EntryCheckRecord& first,
                       const EntryCheckRecord& other) {
  const ReadName& a = NameOfFirst(state, cache, first);
  const ReadName b = NameOf(state, other);
  if (a.Shown == b.Shown || FoldedName(a.Shown) != FoldedName(b.Shown)) return;
  AddFinding(state, CheckId::DuplicateNameFolded, {first.Index + 1ULL, other.Index + 1ULL}, {a.Range, b.Range},
             "Entries " + Decimal(first.Index + 1ULL) + " " + NameText(a.Shown) + " and " +
                 Decimal(other.Index + 1ULL) + " " + NameText(b.Shown) +
                 " are one file on Windows or macOS (letter case, trailing dots and spaces, Unicode forms) or "
                 "once the path is tidied.");
}

// Sorts by FoldedHash, most significant byte first, in place: one pass
// counts the records per byte value, a second swaps each record into its
// byte's bucket, and each bucket is sorted by the next byte. The hashes are
// spread evenly, so after two bytes a million records fall into buckets of a
// few dozen, which a comparison sort finishes within the cache.
void SortByFoldedHash(EntryCheckRecord* begin, EntryCheckRecord* end, int shift) {
  const auto count = static_cast<std::size_t>(end - begin);
  if (count < 64 || shift < 0) {
    std::sort(begin, end, [](const EntryCheckRecord& a, const EntryCheckRecord& b) {
      return a.FoldedHash < b.FoldedHash;
    });
    return;
  }
  const auto byteOf = [shift](const EntryCheckRecord& r) {
    return static_cast<std::size_t>(r.FoldedHash >> shift) & 0xFF;
  };
  std::array<std::size_t, 257> start{};
  for (const EntryCheckRecord* r = begin; r < end; ++r) ++start[byteOf(*r) + 1];
  for (std::size_t b = 1; b <= 256; ++b) start[b] += start[b - 1];
  std::array<std::size_t, 256> next{};
  std::copy(start.begin(), start.end() - 1, next.begin());
  for (std::size_t b = 0; b < 256; ++b) {
    while (next[b] < start[b + 1]) {
      const std::size_t home = byteOf(begin[next[b]]);
      if (home == b) {
        ++next[b];
      } else {
        std::swap(begin[next[b]], begin[next[home]++]);
      }
    }
  }
  for (std::size_t b = 0; b < 256; ++b) SortByFoldedHash(begin + start[b], begin + start[b + 1], shift - 8);
}

// The records whose folded hash no other record shares cannot be duplicates;
// a table of marks finds most of them without moving any record. The table
// lives in the records' LocalOffset words, which no check reads after the
// span checks: 32 slots of two bits (seen, seen again) per record, so that
// about one record in 32 shares a slot by chance. Each record's SpanEnd then
// says whether its slot was seen again.
uint64_t SlotOf(uint64_t hash, uint64_t slots) {
  return static_cast<uint64_t>((static_cast<unsigned __int128>(hash) * slots) >> 64);
}

//
// The slots fall anywhere in the records: each pass asks for the word of the
// record some places ahead before it is needed, so that the misses of the
// cache overlap in place of coming one after another.
constexpr std::size_t SlotsAhead = 16;

void MarkSharedSlots(EntryCheckRecords& entries) {
  for (EntryCheckRecord& record : entries) record.LocalOffset = 0;
  const std::size_t count = entries.size();
  const uint64_t slots = static_cast<uint64_t>(count) * 32;
  const auto wordOf = [&](std::size_t at) -> uint64_t& {
    return entries[SlotOf(entries[at].FoldedHash, slots) / 32].LocalOffset;
  };
  for (std::size_t at = 0; at < count; ++at) {
    if (at + SlotsAhead < count) __builtin_prefetch(&wordOf(at + SlotsAhead), 1);
    const uint64_t slot = SlotOf(entries[at].FoldedHash, slots);
    uint64_t& word = entries[slot / 32].LocalOffset;
    const uint64_t seen = uint64_t{1} << (2 * (slot % 32));
    word |= (word & seen) != 0 ? seen << 1 : seen;
  }
  for (std::size_t at = 0; at < count; ++at) {
    if (at + SlotsAhead < count) __builtin_prefetch(&wordOf(at + SlotsAhead), 0);
    const uint64_t slot = SlotOf(entries[at].FoldedHash, slots);
    entries[at].SpanEnd = (entries[slot / 32].LocalOffset >> (2 * (slot % 32) + 1)) & 1;
  }
}

}  // namespace

// Equal names fold to equal names, so records of equal folded hashes hold
// both kinds of duplicates. Those whose slot is shared are moved to the front
// and sorted by the folded hash; only the rare runs of equal folded hashes
// are sorted again, by name hash and by place.
void CheckDuplicateNames(CheckState& state) {
  EntryCheckRecords& entries = state.Entries;
  MarkSharedSlots(entries);
  const auto shared = std::partition(entries.begin(), entries.end(),
                                     [](const EntryCheckRecord& record) { return record.SpanEnd != 0; });
  const auto candidates = static_cast<std::size_t>(shared - entries.begin());
  SortByFoldedHash(entries.data(), entries.data() + candidates, 56);
  FirstName cache;
  std::size_t runStart = 0;
  for (std::size_t at = 1; at <= candidates; ++at) {
    if (at < candidates && entries[at].FoldedHash == entries[runStart].FoldedHash) continue;
    if (at - runStart > 1) {
      EntryCheckRecord* const begin = entries.data() + runStart;
      EntryCheckRecord* const end = entries.data() + at;
      ForEachEqualRun(begin, end, [](const EntryCheckRecord& r) { return r.NameHash; },
                      [&](const EntryCheckRecord& a, const EntryCheckRecord& b) {
                        ConfirmSameName(state, cache, a, b);
                      });
      ForEachEqualRun(begin, end, [](const EntryCheckRecord&) { return 0; },
                      [&](const EntryCheckRecord& a, const EntryCheckRecord& b) {
                        ConfirmFoldedName(state, cache, a, b);
                      });
    }
    runStart = at;
  }
}

}  // namespace checks
