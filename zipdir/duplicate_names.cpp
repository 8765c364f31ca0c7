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
void ForEachEqualRun(std::vector<EntryCheckRecord>& entries, Key key, Confirm confirm) {
  std::sort(entries.begin(), entries.end(), [&](const EntryCheckRecord& a, const EntryCheckRecord& b) {
    return key(a) != key(b) ? key(a) < key(b) : a.Index < b.Index;
  });
  std::size_t runStart = 0;
  for (std::size_t at = 1; at <= entries.size(); ++at) {
    if (at < entries.size() && key(entries[at]) == key(entries[runStart])) continue;
    for (std::size_t other = runStart + 1; other < at; ++other) confirm(entries[runStart], entries[other]);
    runStart = at;
  }
}

}  // namespace

void CheckDuplicateNames(CheckState& state, int64_t bytesBefore) {
  ForEachEqualRun(state.Entries, [](const EntryCheckRecord& r) { return r.NameHash; },
                  [&](const EntryCheckRecord& first, const EntryCheckRecord& other) {
                    const ReadName a = NameOf(state, first, bytesBefore);
                    const ReadName b = NameOf(state, other, bytesBefore);
                    if (a.Shown != b.Shown) return;
                    AddFinding(state, CheckId::DuplicateName, {first.Index + 1ULL, other.Index + 1ULL},
                               {a.Range, b.Range},
                               "Entries " + Decimal(first.Index + 1ULL) + " and " + Decimal(other.Index + 1ULL) +
                                   " have the same name: readers keep the first, the last or both.");
                  });
  ForEachEqualRun(state.Entries, [](const EntryCheckRecord& r) { return r.FoldedHash; },
                  [&](const EntryCheckRecord& first, const EntryCheckRecord& other) {
                    const ReadName a = NameOf(state, first, bytesBefore);
                    const ReadName b = NameOf(state, other, bytesBefore);
                    if (a.Shown == b.Shown || FoldedName(a.Shown) != FoldedName(b.Shown)) return;
                    AddFinding(state, CheckId::DuplicateNameFolded, {first.Index + 1ULL, other.Index + 1ULL},
                               {a.Range, b.Range},
                               "Entries " + Decimal(first.Index + 1ULL) + " and " + Decimal(other.Index + 1ULL) +
                                   " have names that are one file on a case-insensitive file system or once the "
                                   "path is tidied.");
                  });
}

}  // namespace zipdir
