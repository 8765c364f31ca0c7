/*
 * Compares each entry's local header with its central one and works out which bytes of the file
 * the entry takes up, so that overlaps can be found. During the directory walk,
 * CheckLocalHeaderInWalk checks entries whose offsets do not go backwards and marks the others as
 * waiting. CheckLocalHeaders runs once after the walk: it sorts the records by offset, checks
 * those that waited, then compares the spans. Both go through CheckOneLocalHeader, which tests the
 * offset, reads the header, compares fields and measures the span. CheckState carries the windows,
 * the records and the waiting marks between them.
 */
#include "zipdir/local_headers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "zipdir/archive_opening.h"
#include "zipdir/header_facts.h"

namespace zipdir {

namespace {

const uint8_t* BytesOf(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// The test is made before adding, so nothing wraps: UINT64_MAX - 5 plus 30 gives UINT64_MAX. A
// wrapped sum would be a small number and would pass the later tests against the file's end.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The bytes of the fixed part of a local header at offset, ending at the top
// of the 64-bit range where they would pass it: a Zip64 offset may stand
// anywhere up to there.
ByteRange LocalHeaderRange(uint64_t offset) { return ByteRange{offset, SaturatingAdd(offset, LocalHeaderSize)}; }

// One differing field: "method (0, central 8)".
void AddField(std::vector<std::string>& fields, const char* name, const std::string& local,
              const std::string& central) {
  fields.push_back(std::string(name) + " (" + local + ", central " + central + ")");
}

std::string ByteCount(std::size_t count) { return Decimal(count) + (count == 1 ? " byte" : " bytes"); }

// Only these four bits are compared; the others may differ without a finding. With local flags
// 0x0008 and central flags 0, the field reads "flag bit 3, data descriptor (set, central clear)".
void CompareFlags(std::vector<std::string>& fields, uint16_t local, uint16_t central) {
  struct FlagBit {
    uint16_t Mask;
    const char* Name;
  };
  static constexpr FlagBit Bits[] = {{EncryptedFlag, "flag bit 0, encrypted"},
                                     {DescriptorFlag, "flag bit 3, data descriptor"},
                                     {StrongEncryptionFlag, "flag bit 6, strong encryption"},
                                     {Utf8Flag, "flag bit 11, UTF-8"}};
  for (const FlagBit& bit : Bits) {
    if ((local & bit.Mask) != (central & bit.Mask)) {
      AddField(fields, bit.Name, (local & bit.Mask) ? "set" : "clear", (central & bit.Mask) ? "set" : "clear");
    }
  }
}

void CompareUnicodePaths(std::vector<std::string>& fields, const ExtraFacts& local, const ExtraFacts& central) {
  if (!local.HasUnicodePath && !central.HasUnicodePath) return;
  if (local.HasUnicodePath != central.HasUnicodePath) {
    AddField(fields, "Unicode Path block", local.HasUnicodePath ? "present" : "absent",
             central.HasUnicodePath ? "present" : "absent");
  } else if (local.UnicodePathData != central.UnicodePathData) {
    // The block holds a name, and a finding's message never carries one, so the difference is
    // stated without the bytes.
    fields.push_back("Unicode Path block (other bytes)");
  }
}

// The fields that streaming readers take from the local header and directory
// readers from the central one, compared one by one. Version needed is not
// among them: writers put different values in the two headers.
void CompareHeaders(CheckState& state, const CentralFacts& central, const LocalFacts& local, uint64_t number,
                    uint64_t offset) {
  // Differences are gathered here first, so an entry gives at most one LocalMismatch finding,
  // however many fields differ.
  std::vector<std::string> fields;
  const CentralHeader& header = central.Header;
  CompareFlags(fields, local.Flags, header.Flags);
  if (local.Method != header.Method) AddField(fields, "method", Decimal(local.Method), Decimal(header.Method));
  if (local.Time != header.Time) AddField(fields, "DOS time", Decimal(local.Time), Decimal(header.Time));
  if (local.Date != header.Date) AddField(fields, "DOS date", Decimal(local.Date), Decimal(header.Date));
  // The names are compared as stored, not as shown, and the message gives lengths only.
  if (local.Name.size() != central.StoredName.size()) {
    AddField(fields, "name", ByteCount(local.Name.size()), ByteCount(central.StoredName.size()));
  } else if (local.Name != central.StoredName) {
    fields.push_back("name (other bytes of the same length)");
  }
  // With bit 3 set in the central header, the CRC-32 and sizes follow the data, and
  // CheckDescriptor compares them there. The central flag decides: if the local header alone sets
  // the bit, these fields are still compared, next to the flag difference.
  if ((header.Flags & DescriptorFlag) == 0) {
    if (local.Crc32 != header.Crc32) AddField(fields, "CRC-32", Hex32(local.Crc32), Hex32(header.Crc32));
    // These are the sizes after Zip64 blocks are applied, so a saturated field with a block equals
    // a plain field of the same value.
    if (local.CompressedSize != central.CompressedSize) {
      AddField(fields, "compressed size", Decimal(local.CompressedSize), Decimal(central.CompressedSize));
    }
    if (local.UncompressedSize != central.UncompressedSize) {
      AddField(fields, "uncompressed size", Decimal(local.UncompressedSize), Decimal(central.UncompressedSize));
    }
    // A Zip64 block under sizes that are not saturated still gives sizes to
    // the readers that look for it.
    const std::string_view zip64 = local.Extra.Zip64Data;
    // A saturated size has already been taken from the block and compared above. With 100 and 40
    // in the fields and in the central header, a block of 500 and 40 gives "Zip64 block sizes (500
    // and 40, central 100 and 40)".
    if (zip64.size() >= 16 && local.StoredUncompressed != Saturated32 && local.StoredCompressed != Saturated32 &&
        (Le64At(BytesOf(zip64), 0) != central.UncompressedSize || Le64At(BytesOf(zip64), 8) != central.CompressedSize)) {
      AddField(fields, "Zip64 block sizes",
               Decimal(Le64At(BytesOf(zip64), 0)) + " and " + Decimal(Le64At(BytesOf(zip64), 8)),
               Decimal(central.UncompressedSize) + " and " + Decimal(central.CompressedSize));
    }
  }
  CompareUnicodePaths(fields, local.Extra, central.Extra);
  if (fields.empty()) return;
  AddFinding(state, CheckId::LocalMismatch, {number},
             {ByteRange{offset, local.DataStart}, ByteRange{static_cast<uint64_t>(central.Position),
                                                            static_cast<uint64_t>(central.End)}},
             "The local header differs from the central one in " + Joined(fields) + ".");
}

// The data descriptor after an entry's data: an optional signature, the
// CRC-32, then both sizes in 4 bytes each, or in 8 for a Zip64 entry. The
// layout that matches the central header is taken; without one, the layout
// the entry's Zip64 block suggests is compared. Returns the descriptor's
// length as read.
uint64_t CheckDescriptor(CheckState& state, const CentralFacts& central, const LocalFacts& local,
                         uint64_t dataEnd, uint64_t number) {
  // 24 bytes hold the longest layout: signature 4, CRC-32 4 and two sizes of 8. Near the end of
  // the file fewer may come, so each use below tests the size first.
  const std::string_view bytes =
      dataEnd > static_cast<uint64_t>(INT64_MAX) ? std::string_view()
                                                 : WindowBytes(state.Local, ArchiveFile, static_cast<int64_t>(dataEnd),
                                                               24, CheckOperation);
  const bool signed_ = bytes.size() >= 4 && Le32At(BytesOf(bytes), 0) == DescriptorSignature;
  const std::size_t base = signed_ ? 4 : 0;
  // A Zip64 block in either header puts the 8-byte layout first. The order also decides which
  // layout is reported when neither matches.
  const bool preferWide = local.Extra.Zip64Blocks > 0 || central.Extra.Zip64Blocks > 0;
  const std::size_t widths[2] = {preferWide ? 8u : 4u, preferWide ? 4u : 8u};
  for (const std::size_t width : widths) {
    // The other width may still fit: with a signature and 16 bytes left, 8-byte sizes need 24
    // bytes but 4-byte sizes need 4 + 4 + 8 = 16.
    if (bytes.size() < base + 4 + 2 * width) continue;
    const uint8_t* at = BytesOf(bytes) + base;
    const uint64_t compressed = width == 8 ? Le64At(at, 4) : Le32At(at, 4);
    const uint64_t uncompressed = width == 8 ? Le64At(at, 12) : Le32At(at, 8);
    // All three values must agree, as the width is told by nothing else in the descriptor. The
    // length returned is then 12 or 16 bytes with narrow sizes, 20 or 24 with wide ones.
    if (Le32At(at, 0) == central.Header.Crc32 && compressed == central.CompressedSize &&
        uncompressed == central.UncompressedSize) {
      return base + 4 + 2 * width;
    }
  }
  const std::size_t width = widths[0];
  const std::size_t length = base + 4 + 2 * width;
  const ByteRange range{dataEnd, dataEnd + length};
  if (bytes.size() < length) {
    AddFinding(state, CheckId::DescriptorMismatch, {number}, {range},
               "Flag bit 3 promises a data descriptor after the data, but the file ends first.");
    // Returning what is left makes the entry's span end where the bytes do.
    return bytes.size();
  }
  const uint8_t* at = BytesOf(bytes) + base;
  // At least one field is added below: this width had enough bytes in the loop and did not match
  // there, so the list in the message is not empty.
  std::vector<std::string> fields;
  const uint64_t compressed = width == 8 ? Le64At(at, 4) : Le32At(at, 4);
  const uint64_t uncompressed = width == 8 ? Le64At(at, 12) : Le32At(at, 8);
  if (Le32At(at, 0) != central.Header.Crc32) AddField(fields, "CRC-32", Hex32(Le32At(at, 0)), Hex32(central.Header.Crc32));
  if (compressed != central.CompressedSize) {
    AddField(fields, "compressed size", Decimal(compressed), Decimal(central.CompressedSize));
  }
  if (uncompressed != central.UncompressedSize) {
    AddField(fields, "uncompressed size", Decimal(uncompressed), Decimal(central.UncompressedSize));
  }
  AddFinding(state, CheckId::DescriptorMismatch, {number}, {range},
             "The data descriptor after the data is missing or differs from the central header in " +
                 Joined(fields) + ".");
  // The length counts even though the values differ, so the span covers the bytes that were read
  // as a descriptor.
  return length;
}

// The span of one entry whose local header was read: header, name, extra
// field, data and descriptor; with the findings of where its data and span end.
uint64_t CheckSpan(CheckState& state, const CentralFacts& central, const LocalFacts& local, uint64_t offset,
                   uint64_t number) {
  const DirectoryBounds& bounds = state.Bounds;
  const auto directoryStart = static_cast<uint64_t>(bounds.Start);
  const auto fileSize = static_cast<uint64_t>(bounds.FileSize);
  // The data's length comes from the central header, not the local one: DataStart 35 and a
  // compressed size of 100 give 135. A huge size stops at UINT64_MAX and is then reported as
  // running past the file.
  const uint64_t dataEnd = SaturatingAdd(local.DataStart, central.CompressedSize);
  // Set once the header or the data has been reported, so that the descriptor behind them does not
  // give a second finding for the same overrun.
  bool reported = false;
  if (local.DataStart > directoryStart) {
    AddFinding(state, CheckId::OverlapDirectory, {number}, {ByteRange{offset, local.DataStart}},
               "The local header, name and extra field run into the central directory at " +
                   Decimal(directoryStart) + ".");
    reported = true;
  } else if (dataEnd > directoryStart || dataEnd > fileSize) {
    // Data that passes both limits is reported against the end of the file.
    const bool pastFile = dataEnd > fileSize;
    AddFinding(state, CheckId::DataPastEnd, {number}, {ByteRange{local.DataStart, dataEnd}},
               "The compressed data of " + Decimal(central.CompressedSize) + " bytes from offset " +
                   Decimal(local.DataStart) + " runs past " +
                   (pastFile ? "the end of the file at " + Decimal(fileSize)
                             : "the start of the central directory at " + Decimal(directoryStart)) +
                   ".");
    reported = true;
  }
  uint64_t spanEnd = dataEnd;
  // Past the end of the file there is no descriptor to read. Data that merely runs into the
  // directory still has its descriptor checked.
  if ((central.Header.Flags & DescriptorFlag) != 0 && dataEnd <= fileSize) {
    spanEnd = SaturatingAdd(dataEnd, CheckDescriptor(state, central, local, dataEnd, number));
  }
  // With the directory at 1000, data ending at 990 and a descriptor of 16 bytes, the span ends at
  // 1006 and only the descriptor is at fault.
  if (!reported && spanEnd > directoryStart) {
    AddFinding(state, CheckId::OverlapDirectory, {number}, {ByteRange{dataEnd, spanEnd}},
               "The data descriptor runs into the central directory at " + Decimal(directoryStart) + ".");
  }
  // The cut keeps an impossible size from stretching the span beyond the file when spans are
  // compared.
  return std::min(spanEnd, fileSize);
}

// Whether the local header at offset can be read: not in or past the
// directory, not past the end of the file.
bool OffsetPlausible(CheckState& state, uint64_t offset, uint64_t number) {
  const DirectoryBounds& bounds = state.Bounds;
  const ByteRange range = LocalHeaderRange(offset);
  // The end of the file is tested first, so an offset beyond both limits gives one finding, the
  // one about the file. An offset equal to a limit fails too, since no byte of the header would
  // lie before it.
  if (offset >= static_cast<uint64_t>(bounds.FileSize)) {
    AddFinding(state, CheckId::LocalMissing, {number}, {range},
               "The local header offset " + Decimal(offset) + " lies past the end of the file at " +
                   Decimal(static_cast<uint64_t>(bounds.FileSize)) + ".");
    return false;
  }
  if (offset >= static_cast<uint64_t>(bounds.Start)) {
    AddFinding(state, CheckId::LocalMissing, {number}, {range},
               "The local header offset " + Decimal(offset) + " points into or past the central directory at " +
                   Decimal(static_cast<uint64_t>(bounds.Start)) + ".");
    return false;
  }
  // Only the header's first byte is known to lie before the directory; CheckSpan finds a header
  // that runs into it.
  return true;
}

void ReportBytesBefore(CheckState& state, uint64_t first, int64_t bytesBefore) {
  // 0 means that a header stands at the very start, and UINT64_MAX that no local header was read
  // at all.
  if (first == 0 || first == UINT64_MAX) return;
  std::string message = Decimal(first) + " bytes stand before the first local header (a stub or self-extractor)";
  // A stub of 512 bytes that the stored offsets ignore gives bytesBefore 512: a stored offset of 0
  // became 512, and the message says that 512 bytes are left out. With bytesBefore 0 the stored
  // offsets already count the stub.
  message += bytesBefore > 0 ? "; the offsets leave out " + Decimal(static_cast<uint64_t>(bytesBefore)) +
                                   " of them, and every offset is moved by that."
                             : "; the offsets count them.";
  AddFinding(state, CheckId::BytesBefore, {}, {ByteRange{0, first}}, message);
}

// One entry's local header: read, compared with the central header, and its
// span checked. Sets the record's SpanEnd and what became of the header.
void CheckOneLocalHeader(CheckState& state, const CentralFacts& central, EntryCheckRecord& record) {
  // Index counts from 0, while findings number entries from 1.
  const uint64_t number = record.Index + 1ULL;
  const uint64_t offset = record.LocalOffset;
  // Set before the first return, so an entry whose header is not read ends as Missing with an
  // empty span, whatever the record held before.
  record.SpanEnd = 0;
  record.Local = LocalHeaderState::Missing;
  if (!OffsetPlausible(state, offset, number)) return;
  // The facts' views point into state.Local, and the next request on that window may move it.
  ReadLocalFacts(state.LocalHeader, state.Local, ArchiveFile, offset);
  const LocalFacts& local = state.LocalHeader;
  if (!local.Present) {
    const ByteRange range = LocalHeaderRange(offset);
    if (local.SignatureFound) {
      // What there is of it is this entry's, not an orphan's.
      record.Local = LocalHeaderState::CutShort;
      record.SpanEnd = std::min<uint64_t>(range.End, static_cast<uint64_t>(state.Bounds.FileSize));
      AddFinding(state, CheckId::LocalMissing, {number}, {range},
                 "The local header at " + Decimal(offset) + " is cut short by the end of the file.");
    } else {
      AddFinding(state, CheckId::LocalMissing, {number}, {range},
                 "No local header signature stands at offset " + Decimal(offset) + ".");
    }
    return;
  }
  record.Local = LocalHeaderState::Read;
  // Must come before CheckSpan: the descriptor is read through the same window, after which the
  // local name and extra field may no longer be valid. CheckSpan uses only the numbers in the
  // facts.
  CompareHeaders(state, central, local, number, offset);
  // Only the first block's data was kept and compared, so further blocks are reported by their
  // count.
  if (local.Extra.Zip64Blocks > 1) {
    AddFinding(state, CheckId::Zip64Mismatch, {number}, {ByteRange{offset, local.DataStart}},
               "The local header holds " + Decimal(static_cast<uint64_t>(local.Extra.Zip64Blocks)) +
                   " Zip64 extra blocks; readers may take the values of either.");
  }
  record.SpanEnd = CheckSpan(state, central, local, offset, number);
}

// Entries that share an offset are ordered by Index, so the result does not depend on the sort,
// and the entry listed first in the directory becomes the owner of the span. Records already in
// order cost one pass and no sort.
void SortByOffset(EntryCheckRecords& entries) {
  const auto byOffset = [](const EntryCheckRecord& a, const EntryCheckRecord& b) {
    return a.LocalOffset != b.LocalOffset ? a.LocalOffset < b.LocalOffset : a.Index < b.Index;
  };
  if (!std::is_sorted(entries.begin(), entries.end(), byOffset)) std::sort(entries.begin(), entries.end(), byOffset);
}

// The spans in offset order: a local header inside an earlier entry's span
// is an overlap, whether that span ends before or after its own.
void CheckOverlaps(CheckState& state, int64_t bytesBefore) {
  // One pass is enough because the records are sorted: each header is compared only with the span
  // that reaches furthest so far. Spans 0-100, 20-50, 60-120 and 120-150 give two findings, both
  // against entry 1. The third then takes over the cover with its end at 120, and the fourth,
  // starting at 120, only touches it.
  uint64_t coveredEnd = 0;  // the highest span end so far ...
  uint64_t coverStart = 0;  // ... the start of that span ...
  uint64_t coverOwner = 0;  // ... and its entry, 1-based; 0 for none
  uint64_t firstHeader = UINT64_MAX;
  for (const EntryCheckRecord& record : state.Entries) {
    // Missing and cut-short headers take no part, neither as overlapping entries nor as the first
    // header.
    if (record.Local != LocalHeaderState::Read) continue;
    const uint64_t number = record.Index + 1ULL;
    const uint64_t offset = record.LocalOffset;
    firstHeader = std::min(firstHeader, offset);
    if (coverOwner != 0 && offset < coveredEnd) {
      AddFinding(state, CheckId::Overlap, {coverOwner, number},
                 {ByteRange{coverStart, coveredEnd}, ByteRange{offset, record.SpanEnd}},
                 "Entry " + Decimal(number) + "'s local header at " + Decimal(offset) + " lies inside entry " +
                     Decimal(coverOwner) + "'s span, which ends at " + Decimal(coveredEnd) + ".");
    }
    // The first header read takes the cover whatever its end; later ones only by reaching further.
    // An equal end leaves the earlier owner in place.
    if (record.SpanEnd > coveredEnd || coverOwner == 0) {
      coveredEnd = record.SpanEnd;
      coverStart = offset;
      coverOwner = number;
    }
  }
  ReportBytesBefore(state, firstHeader, bytesBefore);
}

}  // namespace

// Keeps the reads of local headers in ascending order. With offsets 0, 500, 200 and 900 in
// directory order, 200 waits and the others are checked at once; an equal offset does not wait.
// LocalOffset must be set in the record before the call.
void CheckLocalHeaderInWalk(CheckState& state, const CentralFacts& central, EntryCheckRecord& record) {
  if (record.LocalOffset < state.LocalReadUpTo) {
    record.Local = LocalHeaderState::Waiting;
    state.LocalWaiting = true;
    return;
  }
  // Raised before the offset is tested, so an entry that points far past the file makes the later
  // entries with smaller offsets wait.
  state.LocalReadUpTo = record.LocalOffset;
  CheckOneLocalHeader(state, central, record);
}

// Call it after the walk, when the records are complete. It leaves state.Entries in offset order;
// Index still gives an entry's place in the directory.
void CheckLocalHeaders(CheckState& state, int64_t bytesBefore) {
  SortByOffset(state.Entries);
  std::size_t done = 0;
  for (EntryCheckRecord& record : state.Entries) {
    // Nothing in the loop changes the flag, so it runs either not at all or over the whole list.
    if (!state.LocalWaiting) break;
    WatchEntry(done++);
    if (record.Local != LocalHeaderState::Waiting) continue;
    // The walk's facts are gone by now, so the central header is read again from its recorded
    // position. It goes through its own window, and its name stays valid while the local header is
    // read.
    const CentralFacts central =
        ReadCentralFacts(state.Central, ArchiveFile, static_cast<int64_t>(record.CentralPosition), bytesBefore);
    CheckOneLocalHeader(state, central, record);
  }
  // Comes last, since an entry still waiting has no span yet and would be passed over.
  CheckOverlaps(state, bytesBefore);
}

}  // namespace zipdir
