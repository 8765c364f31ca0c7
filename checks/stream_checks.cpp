#include "checks/stream_checks.h"

#include <algorithm>
#include <string>

#include "checks/keyed_hash.h"
#include "zipdir/format.h"
#include "zipdir/local_walk.h"

namespace checks {

namespace {

// The local headers prefetched at once, and the bytes asked for each: its
// 30 fixed bytes, name and extra field as they mostly are. A longer header
// costs the walk one read more.
constexpr std::size_t PlanBlock = 4096;
constexpr int64_t HeaderRoom = 1024;

bool WalkGoesOn(void* context) {
  const auto* watcher = static_cast<const CheckWatcher*>(context);
  return watcher->GoesOn == nullptr || watcher->GoesOn(watcher->Context);
}

// The walk of the checks: through the source of the opened archive, its
// reads named as the checks', stopped by their watcher.
void StartWalk(CheckState& state, zipdir::LocalWalk& walk) {
  walk.Operation = CheckOperation;
  walk.Watcher = zipdir::WalkWatcher{WalkGoesOn, &state.Watcher};
  zipdir::StartLocalWalk(walk, *state.Opened.Source);
}

void TakeStop(const zipdir::LocalWalk& walk) {
  if (walk.Outcome == zipdir::WalkOutcome::Stopped) throw ChecksStopped{};
}

// The prefetch plan of the local headers the directory lists, a block at a
// time, from the first entry at or after a position: each header's room and,
// for an entry with a descriptor, the bytes before its span's end. Sorted,
// neighbours merged, as the walk's window wants them.
struct StreamPlan {
  std::vector<zipdir::SourceRange> Ranges;
  std::size_t Next = 0;      // the first entry (in offset order) not planned
  int64_t PlannedUpTo = -1;  // the walk needs the next block from here on
};

void PlanFrom(CheckState& state, StreamPlan& plan, zipdir::LocalWalk& walk, int64_t position) {
  const EntryCheckRecords& entries = state.Entries;
  while (plan.Next < entries.size() && entries[plan.Next].LocalOffset < static_cast<uint64_t>(position)) ++plan.Next;
  plan.Ranges.clear();
  const std::size_t last = std::min(entries.size(), plan.Next + PlanBlock);
  const int64_t size = state.Bounds.FileSize;
  const auto add = [&](int64_t start, int64_t end) {
    end = std::min(end, size);
    if (start >= end) return;
    if (!plan.Ranges.empty() && start <= plan.Ranges.back().Offset + plan.Ranges.back().Length) {
      zipdir::SourceRange& back = plan.Ranges.back();
      back.Length = std::max(back.Offset + back.Length, end) - back.Offset;
      return;
    }
    plan.Ranges.push_back(zipdir::SourceRange{start, end - start});
  };
  for (std::size_t at = plan.Next; at < last; ++at) {
    const EntryCheckRecord& record = entries[at];
    if (record.Local != LocalHeaderState::Read || record.LocalOffset >= static_cast<uint64_t>(size)) continue;
    const auto offset = static_cast<int64_t>(record.LocalOffset);
    const auto spanEnd = static_cast<int64_t>(record.SpanEnd);
    // The header's own bytes where the checks read it (those a remote source
    // fetched for them and keeps), and the descriptor's where one follows;
    // after data without one the walk looks only at the next signature.
    const int64_t length = record.LocalShape & LocalLengthUnknown;
    const bool known = length != LocalLengthUnknown;
    if (spanEnd - offset <= 2 * HeaderRoom) {
      add(offset, spanEnd + 4);
    } else if (known && (record.LocalShape & LocalDescriptorBit) == 0) {
      add(offset, offset + length);
      add(spanEnd, spanEnd + 4);
    } else {
      add(offset, offset + (known ? length : HeaderRoom));
      add(spanEnd - static_cast<int64_t>(zipdir::LongestDescriptorSize), spanEnd + 4);
    }
  }
  std::sort(plan.Ranges.begin(), plan.Ranges.end(),
            [](const zipdir::SourceRange& a, const zipdir::SourceRange& b) { return a.Offset < b.Offset; });
  // Ranges of spans that overlap may stand out of order; merge them again.
  std::vector<zipdir::SourceRange> merged;
  for (const zipdir::SourceRange& range : plan.Ranges) {
    if (!merged.empty() && range.Offset <= merged.back().Offset + merged.back().Length) {
      merged.back().Length = std::max(merged.back().Offset + merged.back().Length, range.Offset + range.Length) -
                             merged.back().Offset;
    } else {
      merged.push_back(range);
    }
  }
  plan.Ranges.swap(merged);
  plan.PlannedUpTo = last < entries.size() ? static_cast<int64_t>(entries[last].LocalOffset) : INT64_MAX;
  if (!plan.Ranges.empty()) state.Opened.Source->Prefetch(plan.Ranges);
  walk.Plan = plan.Ranges;
}

// The directory's entries the walk passed without meeting them at their
// offsets: the directory lists them, a streaming reader never sees them.
void ReportUnseen(CheckState& state, std::size_t from, std::size_t to, const zipdir::LocalWalk& walk) {
  for (std::size_t at = from; at < to; ++at) {
    const EntryCheckRecord& record = state.Entries[at];
    // A local header that is missing is local-missing's finding already.
    if (record.Local != LocalHeaderState::Read) continue;
    const uint64_t number = record.Index + 1ULL;
    const std::string where =
        static_cast<int64_t>(record.LocalOffset) < walk.EndPosition || walk.Outcome == zipdir::WalkOutcome::Walking
            ? "the walk of the local headers passes over it"
            : "the walk of the local headers ended before it, at byte " +
                  Decimal(static_cast<uint64_t>(walk.EndPosition));
    AddFinding(state, CheckId::StreamMismatch, {number}, {ByteRange{record.LocalOffset, record.SpanEnd}},
               "Entry " + Decimal(number) + " at " + Decimal(record.LocalOffset) +
                   " is listed by the directory, but a streaming reader never sees it: " + where + ".");
  }
}

// A walked entry against the directory's entry at its offset.
void CompareWalked(CheckState& state, const zipdir::WalkedEntry& walked, const EntryCheckRecord& record) {
  const uint64_t number = record.Index + 1ULL;
  const auto walkedEnd = static_cast<uint64_t>(walked.End);
  const bool stored = walked.Local.Header.Method == 0;
  if (walkedEnd != record.SpanEnd && stored && walked.EndBy == zipdir::DataEndBy::Descriptor &&
      walkedEnd < record.SpanEnd) {
    AddFinding(state, CheckId::StreamDesync, {number},
               {ByteRange{static_cast<uint64_t>(walked.DataEnd), walkedEnd}},
               "Entry " + Decimal(number) + " is stored with flag bit 3, and its data holds a data descriptor at " +
                   Decimal(static_cast<uint64_t>(walked.DataEnd)) + " that a streaming reader takes as its end; " +
                   "that reader then reads the rest of its data, up to " + Decimal(record.SpanEnd) +
                   ", as other records.");
    return;
  }
  std::vector<std::string> fields;
  // A name an extractor decodes is held against the local one by
  // local-mismatch, byte for byte; the hash here is of the bytes as shown.
  if (!record.NameDecoded && KeyedHash(zipdir::LocalShownName(walked.Local)) != record.NameHash) {
    fields.emplace_back("another name");
  }
  if (walkedEnd != record.SpanEnd) {
    fields.push_back("an end at " + Decimal(walkedEnd) + " where the directory's sizes end it at " +
                     Decimal(record.SpanEnd));
  }
  if (fields.empty()) return;
  AddFinding(state, CheckId::StreamMismatch, {number}, {ByteRange{record.LocalOffset, walkedEnd}},
             "A streaming reader sees entry " + Decimal(number) + " at " + Decimal(record.LocalOffset) + " with " +
                 Joined(fields) + ".");
}

void ReportPhantom(CheckState& state, const zipdir::WalkedEntry& walked) {
  const auto position = static_cast<uint64_t>(walked.Position);
  AddFinding(state, CheckId::StreamMismatch, {}, {ByteRange{position, static_cast<uint64_t>(walked.End)}},
             "A streaming reader sees an entry at " + Decimal(position) + ", the walk's entry " +
                 Decimal(walked.Number) + ", that the directory does not list.");
}

}  // namespace

void CheckStream(CheckState& state) {
  zipdir::LocalWalk walk;
  StreamPlan plan;
  PlanFrom(state, plan, walk, 0);
  StartWalk(state, walk);
  TakeStop(walk);
  const EntryCheckRecords& entries = state.Entries;
  std::size_t cursor = 0;  // the next entry, in offset order, that the walk may meet
  uint32_t lastIndex = 0;
  bool orderTold = false;
  zipdir::WalkedEntry walked;
  for (;;) {
    if (walk.Position >= plan.PlannedUpTo) PlanFrom(state, plan, walk, walk.Position);
    if (!zipdir::NextLocalEntry(walk, walked)) break;
    WatchEntry(state, static_cast<std::size_t>(walked.Number));
    const auto position = static_cast<uint64_t>(walked.Position);
    std::size_t met = cursor;
    while (met < entries.size() && entries[met].LocalOffset < position) ++met;
    ReportUnseen(state, cursor, met, walk);
    if (met == entries.size() || entries[met].LocalOffset != position) {
      cursor = met;
      ReportPhantom(state, walked);
      continue;
    }
    const EntryCheckRecord& record = entries[met];
    CompareWalked(state, walked, record);
    if (record.Index < lastIndex && !orderTold) {
      orderTold = true;
      AddFinding(state, CheckId::StreamOrder, {record.Index + 1ULL}, {},
                 "The local headers stand in another order than the directory lists them: entry " +
                     Decimal(record.Index + 1ULL) + " comes after entry " + Decimal(lastIndex + 1ULL) +
                     " in the file.");
    }
    lastIndex = std::max(lastIndex, record.Index);
    // Other entries at the same offset are overlap's findings; the walk meets one.
    cursor = met + 1;
    while (cursor < entries.size() && entries[cursor].LocalOffset == position) ++cursor;
  }
  TakeStop(walk);
  ReportUnseen(state, cursor, entries.size(), walk);
}

void CheckMissingEndRecord(CheckState& state) {
  zipdir::LocalWalk walk;
  StartWalk(state, walk);
  zipdir::WalkedEntry walked;
  while (zipdir::NextLocalEntry(walk, walked)) WatchEntry(state, static_cast<std::size_t>(walked.Number));
  TakeStop(walk);
  // A file that holds no local header is no archive cut short: it is no
  // archive, which its status says.
  if (walk.Stop == zipdir::WalkStop::NoLocalHeader) return;
  const auto end = static_cast<uint64_t>(walk.EndPosition);
  AddFinding(state, CheckId::EndRecordMissing, {}, {ByteRange{end, static_cast<uint64_t>(state.Bounds.FileSize)}},
             "No end record of the central directory stands in the file, so nothing lists its entries (a file cut "
             "short, or one whose directory is lost); a streaming reader sees " +
                 Decimal(walk.Walked) + (walk.Walked == 1 ? " entry" : " entries") + ", and its walk ended at byte " +
                 Decimal(end) + ": " + zipdir::DescribeWalkEnd(walk));
}

}  // namespace checks
