#include "checks/uncovered_bytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "zipdir/format.h"
#include "zipdir/records.h"

namespace checks {

namespace {

struct Interval {
  uint64_t Start;
  uint64_t End;
};

// The directory and the end records: the Zip64 end record, its locator and
// the classic end record, with no comment.
std::vector<Interval> RecordIntervals(const CheckState& state) {
  const DirectoryBounds& bounds = state.Bounds;
  std::vector<Interval> records;
  records.push_back({static_cast<uint64_t>(bounds.Start), static_cast<uint64_t>(bounds.End)});
  records.push_back({static_cast<uint64_t>(bounds.RecordsStart), static_cast<uint64_t>(bounds.EndRecord) + zipdir::EndRecordSize});
  std::sort(records.begin(), records.end(), [](const Interval& a, const Interval& b) { return a.Start < b.Start; });
  return records;
}

// Another end record at position: whether its offset, or its position less
// its size, holds a central header.
void CheckOtherEndRecord(CheckState& state, int64_t position) {
  const int64_t bytesBefore = state.Opened.Location.BytesBeforeArchive;
  const std::string_view bytes = WindowBytes(state.Central, position, zipdir::EndRecordSize);
  if (bytes.size() < zipdir::EndRecordSize) return;
  uint8_t fixed[zipdir::EndRecordSize];
  std::memcpy(fixed, bytes.data(), zipdir::EndRecordSize);
  const zipdir::EndRecord other = zipdir::DecodeEndRecord(fixed);
  int64_t target = -1;
  for (const int64_t candidate : {static_cast<int64_t>(other.CentralOffset),
                                  static_cast<int64_t>(other.CentralOffset) + bytesBefore,
                                  position - static_cast<int64_t>(other.CentralSize)}) {
    if (candidate >= 0 && SignatureAt(state.Central, candidate, zipdir::CentralSignature)) {
      target = candidate;
      break;
    }
  }
  if (target < 0) return;
  const bool inComment = position > state.Bounds.EndRecord;
  AddFinding(state, CheckId::EndRecordAmbiguous, {},
             {ByteRange{static_cast<uint64_t>(position), static_cast<uint64_t>(position) + zipdir::EndRecordSize}},
             std::string("Another end record at ") + Decimal(static_cast<uint64_t>(position)) +
                 (inComment ? ", in the archive comment," : "") + " points at a central header at " +
                 Decimal(static_cast<uint64_t>(target)) +
                 ": readers that take the first end record, or search from the start, see another archive.");
}

// Whether bytes begin with a page of zero bytes, as a hole of a sparse file
// reads.
bool BeginsWithZeroPage(std::string_view bytes) {
  constexpr std::size_t PageSize = 4096;
  if (bytes.size() < PageSize) return false;
  return std::all_of(bytes.begin(), bytes.begin() + PageSize, [](char byte) { return byte == 0; });
}

// Looks for local header and end record signatures that begin in [start, end).
// A hole of a sparse file holds none: where a window begins with a page of
// zeros the file system is asked where the next data begins, so that a hole
// of terabytes before the directory costs one question, not a read of it.
void ScanGap(CheckState& state, uint64_t start, uint64_t end) {
  uint64_t at = start;
  while (at < end) {
    const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(end - at, RefillSize)) + 3;
    const std::string_view bytes = WindowBytes(state.Local, static_cast<int64_t>(at), want);
    if (bytes.size() < 4) return;
    if (BeginsWithZeroPage(bytes)) {
      const auto data = static_cast<uint64_t>(
          state.Local.Source->DataStartFrom(static_cast<int64_t>(at), static_cast<int64_t>(end)));
      if (data > at) {
        at = data;
        continue;
      }
    }
    const std::size_t starts = std::min<std::size_t>(bytes.size() - 3, static_cast<std::size_t>(end - at));
    std::vector<uint64_t> endRecords;
    for (std::size_t offset = 0; offset < starts;) {
      const void* found = std::memchr(bytes.data() + offset, 'P', starts - offset);
      if (found == nullptr) break;
      offset = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
      const uint64_t position = at + offset;
      if (std::memcmp(bytes.data() + offset, "PK\3\4", 4) == 0) {
        AddFinding(state, CheckId::OrphanLocal, {}, {ByteRange{position, position + zipdir::LocalHeaderSize}},
                   "A local header signature stands at " + Decimal(position) +
                       ", in bytes that no entry and no record covers: a streaming reader sees an entry that the "
                       "directory does not list.");
      } else if (std::memcmp(bytes.data() + offset, "PK\5\6", 4) == 0 &&
                 position != static_cast<uint64_t>(state.Bounds.EndRecord)) {
        endRecords.push_back(position);
      }
      ++offset;
    }
    // The other end records are read through the other window, after this
    // window's bytes are no longer looked at.
    for (const uint64_t position : endRecords) CheckOtherEndRecord(state, static_cast<int64_t>(position));
    at += starts;
  }
}

}  // namespace

void ScanUncoveredBytes(CheckState& state) {
  const std::vector<Interval> records = RecordIntervals(state);
  const auto fileSize = static_cast<uint64_t>(state.Bounds.FileSize);
  uint64_t cursor = 0;
  std::size_t nextRecord = 0;
  auto cover = [&](uint64_t start, uint64_t end) {
    if (start > cursor) ScanGap(state, cursor, std::min(start, fileSize));
    cursor = std::max(cursor, end);
  };
  for (const EntryCheckRecord& record : state.Entries) {
    if (record.SpanEnd == 0) continue;
    while (nextRecord < records.size() && records[nextRecord].Start <= record.LocalOffset) {
      cover(records[nextRecord].Start, records[nextRecord].End);
      ++nextRecord;
    }
    cover(record.LocalOffset, record.SpanEnd);
  }
  for (; nextRecord < records.size(); ++nextRecord) cover(records[nextRecord].Start, records[nextRecord].End);
  if (cursor < fileSize) ScanGap(state, cursor, fileSize);
}

}  // namespace checks
