#include "checks/uncovered_bytes.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "checks/name_text.h"
#include "checks/signature_search.h"
#include "zipdir/byte_order.h"
#include "zipdir/format.h"
#include "zipdir/records.h"

namespace checks {

namespace {

// What stands on one side of uncovered bytes, for the sentence that says
// where they are.
enum class Neighbour : uint8_t { Nothing, Entry, Directory, Zip64Record, Locator, EndRecord };

struct Side {
  Neighbour Kind = Neighbour::Nothing;
  const EntryCheckRecord* Entry = nullptr;
};

// What the scan keeps from one stretch of uncovered bytes to the next.
struct Scan {
  CheckState& State;
  uint64_t ArchiveStart = 0;  // the first local header: the bytes before it are the data before the archive
  uint64_t CommentStart = 0;  // the end record's comment and what follows it are no gap
  // Another end record's targets that lie outside the bytes at hand cost a
  // read each. They are paid from a budget that grows by a few reads per
  // block scanned, so that a flood of fake end records costs a constant
  // number of reads per block; what the budget cannot pay is not followed.
  uint64_t LookupBudget = 64;
  // The last stated offset of another end record, and the central header it
  // or the same moved by the data before the archive holds (-1: none).
  int64_t LastOffset = -1;
  int64_t LastTarget = -1;
};

constexpr uint64_t LookupsPerBlock = 2;

struct Interval {
  uint64_t Start;
  uint64_t End;
  Neighbour Kind;
};

std::string SideText(CheckState& state, const Side& side) {
  switch (side.Kind) {
    case Neighbour::Entry:
      return EntryText(state, *side.Entry);
    case Neighbour::Directory:
      return "the central directory";
    case Neighbour::Zip64Record:
      return "the Zip64 end-of-central-directory record";
    case Neighbour::Locator:
      return "the Zip64 end record's locator";
    case Neighbour::EndRecord:
      return "the end-of-central-directory record";
    case Neighbour::Nothing:
      break;
  }
  return "the start of the file";
}

// Whether the window holds the bytes without a read.
bool WindowHolds(const ByteWindow& window, int64_t position, std::size_t count) {
  return window.Buffer && position >= window.Start &&
         static_cast<uint64_t>(position - window.Start) + count <= window.Length;
}

// Whether a central header signature stands at position: looked for in the
// bytes at hand, then in the other window, then, while the budget lasts,
// with a read.
bool CentralHeaderAt(Scan& scan, std::string_view bytes, uint64_t at, int64_t position) {
  if (position < 0) return false;
  const auto where = static_cast<uint64_t>(position);
  if (where >= at && where - at + 4 <= bytes.size()) return std::memcmp(bytes.data() + (where - at), "PK\1\2", 4) == 0;
  if (!WindowHolds(scan.State.Central, position, 4)) {
    if (scan.LookupBudget == 0) return false;
    --scan.LookupBudget;
  }
  return SignatureAt(scan.State.Central, position, zipdir::CentralSignature);
}

// Another end record in bytes at offset: whether its offset, or its position
// less its size, holds a central header.
bool CheckOtherEndRecord(Scan& scan, std::string_view bytes, uint64_t at, std::size_t offset) {
  CheckState& state = scan.State;
  if (offset + zipdir::EndRecordSize > bytes.size()) return false;
  // Its directory's size and offset, read in place: a flood of records
  // costs two loads and a compare each.
  const auto* fixed = reinterpret_cast<const uint8_t*>(bytes.data() + offset);
  const uint32_t centralSize = zipdir::Le32At(fixed, 12);
  const uint32_t centralOffset = zipdir::Le32At(fixed, 16);
  const int64_t bytesBefore = state.Opened.Location.BytesBeforeArchive;
  const auto position = static_cast<int64_t>(at + offset);
  int64_t target = -1;
  // The stated offset, and the same moved by the data before the archive,
  // answer alike for records that state one offset: a flood of copies asks once.
  const auto stated = static_cast<int64_t>(centralOffset);
  if (stated != scan.LastOffset) {
    scan.LastOffset = stated;
    scan.LastTarget = CentralHeaderAt(scan, bytes, at, stated)                 ? stated
                      : CentralHeaderAt(scan, bytes, at, stated + bytesBefore) ? stated + bytesBefore
                                                                               : -1;
  }
  target = scan.LastTarget;
  // A size under a central header's own puts the directory inside this record.
  if (target < 0 && centralSize >= zipdir::CentralHeaderSize &&
      CentralHeaderAt(scan, bytes, at, position - static_cast<int64_t>(centralSize))) {
    target = position - static_cast<int64_t>(centralSize);
  }
  if (target < 0) return false;
  if (!RoomForFinding(state, CheckId::EndRecordAmbiguous)) return true;
  const bool inComment = position > state.Bounds.EndRecord;
  const auto start = static_cast<uint64_t>(position);
  AddFinding(state, CheckId::EndRecordAmbiguous, {}, {ByteRange{start, start + zipdir::EndRecordSize}},
             "Another end-of-central-directory record at " + Decimal(start) +
                 (inComment ? ", in the archive comment," : "") + " points at a central header at " +
                 Decimal(static_cast<uint64_t>(target)) +
                 ": readers that take the first such record, or search from the start, see another archive.");
  return true;
}

void ReportOrphan(CheckState& state, std::string_view bytes, std::size_t offset, uint64_t position) {
  // In one piece of a split archive, the local headers of entries that start
  // on other disks are no orphans.
  if (state.Split || !RoomForFinding(state, CheckId::OrphanLocal)) return;
  std::string what = "A local header";
  if (offset + zipdir::LocalHeaderSize <= bytes.size()) {
    const auto* fixed = reinterpret_cast<const uint8_t*>(bytes.data() + offset);
    const std::size_t nameLength = fixed[26] | static_cast<std::size_t>(fixed[27]) << 8;
    const std::size_t nameStart = offset + zipdir::LocalHeaderSize;
    if (nameStart + nameLength <= bytes.size()) {
      what += " for " + NameText(bytes.substr(nameStart, nameLength));
    }
  }
  AddFinding(state, CheckId::OrphanLocal, {}, {ByteRange{position, position + zipdir::LocalHeaderSize}},
             what + " stands at " + Decimal(position) +
                 ", in bytes that no entry and no record covers: a streaming reader sees an entry that the "
                 "central directory does not list.");
}

// Whether bytes begin with a page of zero bytes, as a hole of a sparse file
// reads.
bool BeginsWithZeroPage(std::string_view bytes) {
  constexpr std::size_t PageSize = 4096;
  if (bytes.size() < PageSize) return false;
  return std::all_of(bytes.begin(), bytes.begin() + PageSize, [](char byte) { return byte == 0; });
}

// Looks for local header and end record signatures that begin in [start,
// end), one read per block: a signature costs a compare in the block's
// bytes. A hole of a sparse file holds none: where a block begins with a
// page of zeros the file system is asked where the next data begins, so that
// a hole of terabytes before the directory costs one question, not a read of
// it. Returns whether a local header signature, or another end record that
// points at a central header, stands there: their findings account for the
// bytes.
bool ScanSignatures(Scan& scan, uint64_t start, uint64_t end) {
  CheckState& state = scan.State;
  bool accounted = false;
  uint64_t at = start;
  while (at < end) {
    // An end record that starts in the block is read from its bytes.
    const std::size_t want =
        static_cast<std::size_t>(std::min<uint64_t>(end - at, RefillSize)) + zipdir::EndRecordSize - 1;
    const std::string_view bytes = WindowBytes(state.Local, static_cast<int64_t>(at), want);
    if (bytes.size() < 4) break;
    if (BeginsWithZeroPage(bytes)) {
      const auto data = static_cast<uint64_t>(
          state.Local.Source->DataStartFrom(static_cast<int64_t>(at), static_cast<int64_t>(end)));
      if (data > at) {
        at = data;
        continue;
      }
    }
    scan.LookupBudget += LookupsPerBlock;
    const std::size_t starts = std::min<std::size_t>(bytes.size() - 3, static_cast<std::size_t>(end - at));
    // Past the cap of orphan-local (or in a piece of a split archive, where
    // they are no orphans), local header signatures are counted alone.
    const auto countLocals = [&state] { return state.Split || !FindingRoomLeft(state, CheckId::OrphanLocal); };
    const uint64_t counted = FindSignatures(
        bytes, starts, countLocals,
        [&](std::size_t offset) {
          accounted = true;
          ReportOrphan(state, bytes, offset, at + offset);
        },
        [&](std::size_t offset) {
          if (at + offset == static_cast<uint64_t>(state.Bounds.EndRecord)) return;
          accounted = CheckOtherEndRecord(scan, bytes, at, offset) || accounted;
        });
    if (counted > 0) {
      accounted = true;
      if (!state.Split) CountPastCap(state, CheckId::OrphanLocal, counted);
    }
    at += starts;
  }
  return accounted;
}

// The length of a signed data descriptor at position whose sizes are those of
// the entry before it, an entry whose flag bit 3 is clear; 0 where there is
// none.
uint64_t UnexpectedDescriptor(CheckState& state, const EntryCheckRecord& previous, uint64_t position,
                              uint64_t end) {
  if (!SignatureAt(state.Local, static_cast<int64_t>(position), zipdir::DescriptorSignature)) return 0;
  zipdir::CentralEntry central;
  if (!ReadCentralEntry(state.Central, static_cast<int64_t>(previous.CentralPosition),
                        state.Opened.Location.BytesBeforeArchive, central) ||
      (central.Header.Flags & zipdir::DescriptorFlag) != 0) {
    return 0;
  }
  const std::string_view bytes =
      WindowBytes(state.Local, static_cast<int64_t>(position), zipdir::LongestDescriptorSize);
  for (const std::size_t width : {4u, 8u}) {
    const zipdir::DataDescriptor descriptor = zipdir::DecodeDataDescriptor(bytes, width);
    if (descriptor.Complete && descriptor.Signed && descriptor.Length <= end - position &&
        descriptor.CompressedSize == central.CompressedSize &&
        descriptor.UncompressedSize == central.UncompressedSize) {
      return descriptor.Length;
    }
  }
  return 0;
}

// The uncovered bytes [start, end) between before and after: their
// signatures, and, between the first local header and the end record's
// comment, the finding that accounts for them.
void ScanStretch(Scan& scan, uint64_t start, uint64_t end, const Side& before, const Side& after) {
  CheckState& state = scan.State;
  if (ScanSignatures(scan, start, end)) return;  // orphan-local or end-record-ambiguous accounts for them
  // One piece of a split archive holds bytes of entries that start in other
  // pieces: disk-mismatch says so, and they are no gap.
  if (state.Split) return;
  start = std::max(start, scan.ArchiveStart);
  end = std::min(end, scan.CommentStart);
  if (start >= end) return;
  if (before.Kind == Neighbour::Entry) {
    const uint64_t length = UnexpectedDescriptor(state, *before.Entry, start, end);
    if (length > 0) {
      if (RoomForFinding(state, CheckId::DescriptorUnexpected, {before.Entry->Index + 1ULL})) {
        AddFinding(state, CheckId::DescriptorUnexpected, {before.Entry->Index + 1ULL},
                   {ByteRange{start, start + length}},
                   "A data descriptor follows the data of " + EntryText(state, *before.Entry) +
                       ", whose flag bit 3 says there is none: a streaming reader may take it for the next "
                       "record and lose its way.");
      }
      start += length;
      if (start >= end) return;
    }
  }
  if (!RoomForFinding(state, CheckId::Gap)) return;
  const DirectoryBounds& bounds = state.Bounds;
  std::string where = "between " + SideText(state, before) + " and " + SideText(state, after);
  if (before.Kind == Neighbour::Directory && start == static_cast<uint64_t>(bounds.HeadersEnd) &&
      start < static_cast<uint64_t>(bounds.End)) {
    where = "inside the central directory's stated size, after its last central header,";
  }
  const uint64_t count = end - start;
  AddFinding(state, CheckId::Gap, {}, {ByteRange{start, end}},
             Decimal(count) + (count == 1 ? " byte " : " bytes ") + where +
                 " belong to no entry and no record: readers that walk the records one after another stop "
                 "there or read them as something else.");
}

// The first local header read: where the archive begins.
uint64_t ArchiveStartOf(const CheckState& state) {
  for (const EntryCheckRecord& record : state.Entries) {
    if (record.Local == LocalHeaderState::Read || record.Local == LocalHeaderState::CutShort) {
      return record.LocalOffset;
    }
  }
  return static_cast<uint64_t>(std::min(state.Bounds.Start, state.Bounds.RecordsStart));
}

// The directory and the end records, in file order.
std::vector<Interval> RecordIntervals(const CheckState& state) {
  const DirectoryBounds& bounds = state.Bounds;
  // A directory the walk could not read to its end is taken at its stated size.
  const int64_t directoryEnd = state.WalkComplete ? bounds.CoveredEnd : std::max(bounds.CoveredEnd, bounds.End);
  std::vector<Interval> records{
      {static_cast<uint64_t>(bounds.Start), static_cast<uint64_t>(std::max(bounds.Start, directoryEnd)),
       Neighbour::Directory}};
  if (bounds.Zip64RecordStart >= 0) {
    records.push_back({static_cast<uint64_t>(bounds.Zip64RecordStart), static_cast<uint64_t>(bounds.Zip64RecordEnd),
                       Neighbour::Zip64Record});
  }
  if (bounds.LocatorStart >= 0) {
    records.push_back({static_cast<uint64_t>(bounds.LocatorStart),
                       static_cast<uint64_t>(bounds.LocatorStart) + zipdir::Zip64LocatorSize, Neighbour::Locator});
  }
  records.push_back({static_cast<uint64_t>(bounds.EndRecord),
                     static_cast<uint64_t>(bounds.EndRecord) + zipdir::EndRecordSize, Neighbour::EndRecord});
  std::sort(records.begin(), records.end(), [](const Interval& a, const Interval& b) { return a.Start < b.Start; });
  return records;
}

}  // namespace

void ScanUncoveredBytes(CheckState& state) {
  Scan scan{state};
  scan.ArchiveStart = ArchiveStartOf(state);
  scan.CommentStart = static_cast<uint64_t>(state.Bounds.EndRecord) + zipdir::EndRecordSize;
  const std::vector<Interval> records = RecordIntervals(state);
  const auto fileSize = static_cast<uint64_t>(state.Bounds.FileSize);
  uint64_t cursor = 0;
  Side before;
  std::size_t nextRecord = 0;
  std::size_t done = 0;
  auto cover = [&](uint64_t start, uint64_t end, const Side& side) {
    if (start > cursor) ScanStretch(scan, cursor, std::min(start, fileSize), before, side);
    if (end >= cursor) before = side;
    cursor = std::max(cursor, end);
  };
  for (const EntryCheckRecord& record : state.Entries) {
    WatchEntry(state, done++);
    if (record.SpanEnd == 0) continue;
    while (nextRecord < records.size() && records[nextRecord].Start <= record.LocalOffset) {
      cover(records[nextRecord].Start, records[nextRecord].End, Side{records[nextRecord].Kind, nullptr});
      ++nextRecord;
    }
    cover(record.LocalOffset, record.SpanEnd, Side{Neighbour::Entry, &record});
  }
  for (; nextRecord < records.size(); ++nextRecord) {
    cover(records[nextRecord].Start, records[nextRecord].End, Side{records[nextRecord].Kind, nullptr});
  }
  if (cursor < fileSize) ScanStretch(scan, cursor, fileSize, before, Side{});
}

}  // namespace checks
