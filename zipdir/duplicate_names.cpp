#include "zipdir/duplicate_names.h"

#include <algorithm>
#include <string>

#include "zipdir/archive_opening.h"
#include "zipdir/header_facts.h"
#include "zipdir/name_checks.h"

namespace zipdir {

namespace {

struct ReadName {
  std::string Shown;
  ByteRange Range;
};

ReadName NameOf(CheckState& state, const EntryCheckRecord& record, int64_t bytesBefore) {
  const CentralFacts facts =
      ReadCentralFacts(state.Central, ArchiveFile, static_cast<int64_t>(record.CentralPosition), bytesBefore);
  const uint64_t start = record.CentralPosition + CentralHeaderSize;
  return ReadName{std::string(facts.ShownName()), ByteRange{start, start + facts.Header.NameLength}};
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

const ReadName& NameOfFirst(CheckState& state, FirstName& cache, const EntryCheckRecord& first,
                            int64_t bytesBefore) {
  if (cache.Index != first.Index) {
    cache.Name = NameOf(state, first, bytesBefore);
    cache.Index = first.Index;
  }
  return cache.Name;
}

void ConfirmSameName(CheckState& state, FirstName& cache, const EntryCheckRecord& first,
                     const EntryCheckRecord& other, int64_t bytesBefore) {
  const ReadName& a = NameOfFirst(state, cache, first, bytesBefore);
  const ReadName b = NameOf(state, other, bytesBefore);
  if (a.Shown != b.Shown) return;
  AddFinding(state, CheckId::DuplicateName, {first.Index + 1ULL, other.Index + 1ULL}, {a.Range, b.Range},
             "Entries " + Decimal(first.Index + 1ULL) + " and " + Decimal(other.Index + 1ULL) +
                 " have the same name: readers keep the first, the last or both.");
}

void ConfirmFoldedName(CheckState& state, FirstName& cache, const EntryCheckRecord& first,
                       const EntryCheckRecord& other, int64_t bytesBefore) {
  const ReadName& a = NameOfFirst(state, cache, first, bytesBefore);
  const ReadName b = NameOf(state, other, bytesBefore);
  if (a.Shown == b.Shown || FoldedName(a.Shown) != FoldedName(b.Shown)) return;
  AddFinding(state, CheckId::DuplicateNameFolded, {first.Index + 1ULL, other.Index + 1ULL}, {a.Range, b.Range},
             "Entries " + Decimal(first.Index + 1ULL) + " and " + Decimal(other.Index + 1ULL) +
                 " have names that are one file on a case-insensitive file system or once the path is tidied.");
}

}  // namespace

// Equal names fold to equal names, so one sort by the folded hash brings
// both kinds of duplicates together; only the rare runs of equal folded
// hashes are sorted again, by name hash and by place.
void CheckDuplicateNames(CheckState& state, int64_t bytesBefore) {
  std::vector<EntryCheckRecord>& entries = state.Entries;
  std::sort(entries.begin(), entries.end(), [](const EntryCheckRecord& a, const EntryCheckRecord& b) {
    return a.FoldedHash < b.FoldedHash;
  });
  FirstName cache;
  std::size_t runStart = 0;
  for (std::size_t at = 1; at <= entries.size(); ++at) {
    if (at < entries.size() && entries[at].FoldedHash == entries[runStart].FoldedHash) continue;
    if (at - runStart > 1) {
      EntryCheckRecord* const begin = entries.data() + runStart;
      EntryCheckRecord* const end = entries.data() + at;
      ForEachEqualRun(begin, end, [](const EntryCheckRecord& r) { return r.NameHash; },
                      [&](const EntryCheckRecord& a, const EntryCheckRecord& b) {
                        ConfirmSameName(state, cache, a, b, bytesBefore);
                      });
      ForEachEqualRun(begin, end, [](const EntryCheckRecord&) { return 0; },
                      [&](const EntryCheckRecord& a, const EntryCheckRecord& b) {
                        ConfirmFoldedName(state, cache, a, b, bytesBefore);
                      });
    }
    runStart = at;
  }
}

}  // namespace zipdir
