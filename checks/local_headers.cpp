#include "checks/local_headers.h"

#include <algorithm>
#include <string>
#include <vector>

#include "checks/extra_fields.h"
#include "checks/name_text.h"
#include "checks/read_hints.h"
#include "zipdir/format.h"

namespace checks {

namespace {

using zipdir::CentralEntry;
using zipdir::LocalEntry;

uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The bytes of the fixed part of a local header at offset, ending at the top
// of the 64-bit range where they would pass it: a Zip64 offset may stand
// anywhere up to there.
ByteRange LocalHeaderRange(uint64_t offset) { return ByteRange{offset, SaturatingAdd(offset, zipdir::LocalHeaderSize)}; }

// One differing field: "method (0, central 8)".
void AddField(std::vector<std::string>& fields, const char* name, const std::string& local,
              const std::string& central) {
  fields.push_back(std::string(name) + " (" + local + ", central " + central + ")");
}

std::string ByteCount(std::size_t count) { return Decimal(count) + (count == 1 ? " byte" : " bytes"); }

// Flag bit 13: the central directory is encrypted, and the local header's
// fields masked.
constexpr uint16_t EncryptedDirectoryFlag = 0x2000;

std::string TwoDigits(unsigned value) { return std::string(1, static_cast<char>('0' + value / 10 % 10)) + static_cast<char>('0' + value % 10); }

// "2024-01-01 (22561)": a DOS date decoded beside its raw word.
std::string DosDateText(uint16_t date) {
  const unsigned year = 1980U + (date >> 9U);
  return Decimal(year) + "-" + TwoDigits((date >> 5U) & 15U) + "-" + TwoDigits(date & 31U) + " (" + Decimal(date) + ")";
}

// "09:30:00 (19392)": a DOS time decoded beside its raw word.
std::string DosTimeText(uint16_t time) {
  return TwoDigits(time >> 11U) + ":" + TwoDigits((time >> 5U) & 63U) + ":" + TwoDigits((time & 31U) * 2U) + " (" +
         Decimal(time) + ")";
}

void CompareFlags(std::vector<std::string>& fields, uint16_t local, uint16_t central) {
  struct FlagBit {
    uint16_t Mask;
    const char* Name;
  };
  static constexpr FlagBit Bits[] = {{zipdir::EncryptedFlag, "flag bit 0, encrypted"},
                                     {zipdir::DescriptorFlag, "flag bit 3, data descriptor"},
                                     {zipdir::StrongEncryptionFlag, "flag bit 6, strong encryption"},
                                     {zipdir::Utf8Flag, "flag bit 11, UTF-8"},
                                     {EncryptedDirectoryFlag, "flag bit 13, encrypted central directory"}};
  for (const FlagBit& bit : Bits) {
    if ((local & bit.Mask) != (central & bit.Mask)) {
      AddField(fields, bit.Name, (local & bit.Mask) ? "set" : "clear", (central & bit.Mask) ? "set" : "clear");
    }
  }
}

void CompareUnicodePaths(std::vector<std::string>& fields, const zipdir::ExtraFacts& local,
                         const zipdir::ExtraFacts& central) {
  if (!local.HasUnicodePath && !central.HasUnicodePath) return;
  if (local.HasUnicodePath != central.HasUnicodePath) {
    AddField(fields, "Unicode Path block", local.HasUnicodePath ? "present" : "absent",
             central.HasUnicodePath ? "present" : "absent");
  } else if (local.UnicodePathData != central.UnicodePathData) {
    fields.push_back("Unicode Path block (other bytes)");
  }
}

// The fields that streaming readers take from the local header and directory
// readers from the central one, compared one by one. Version needed is not
// among them: writers put different values in the two headers.
void CompareHeaders(CheckState& state, const CentralEntry& central, const LocalRead& read, uint64_t number,
                    uint64_t offset) {
  std::vector<std::string> fields;
  const zipdir::CentralHeader& header = central.Header;
  const LocalEntry& local = read.Entry;
  CompareFlags(fields, local.Header.Flags, header.Flags);
  if (local.Header.Method != header.Method) {
    AddField(fields, "method", Decimal(local.Header.Method), Decimal(header.Method));
  }
  if (local.Header.Time != header.Time) {
    fields.push_back("DOS time " + DosTimeText(local.Header.Time) + ", central " + DosTimeText(header.Time));
  }
  if (local.Header.Date != header.Date) {
    fields.push_back("DOS date " + DosDateText(local.Header.Date) + ", central " + DosDateText(header.Date));
  }
  if (local.Name.size() != central.StoredName.size()) {
    AddField(fields, "name", ByteCount(local.Name.size()), ByteCount(central.StoredName.size()));
  } else if (local.Name != central.StoredName) {
    fields.push_back("name (other bytes of the same length)");
  }
  if ((header.Flags & zipdir::DescriptorFlag) == 0) {
    if (local.Header.Crc32 != header.Crc32) AddField(fields, "CRC-32", Hex32(local.Header.Crc32), Hex32(header.Crc32));
    if (local.CompressedSize != central.CompressedSize) {
      AddField(fields, "compressed size", Decimal(local.CompressedSize), Decimal(central.CompressedSize));
    }
    if (local.UncompressedSize != central.UncompressedSize) {
      AddField(fields, "uncompressed size", Decimal(local.UncompressedSize), Decimal(central.UncompressedSize));
    }
    // A Zip64 block under sizes that are not saturated still gives sizes to
    // the readers that look for it.
    const std::optional<zipdir::Zip64Sizes>& zip64 = local.Zip64BlockSizes;
    if (zip64 && local.Header.UncompressedSize != zipdir::Saturated32 &&
        local.Header.CompressedSize != zipdir::Saturated32 &&
        (zip64->UncompressedSize != central.UncompressedSize || zip64->CompressedSize != central.CompressedSize)) {
      AddField(fields, "Zip64 block sizes",
               Decimal(zip64->UncompressedSize) + " and " + Decimal(zip64->CompressedSize),
               Decimal(central.UncompressedSize) + " and " + Decimal(central.CompressedSize));
    }
  }
  CompareUnicodePaths(fields, local.Extra, central.Extra);
  if (fields.empty()) return;
  AddFinding(state, CheckId::LocalMismatch, {number},
             {ByteRange{offset, read.DataStart}, ByteRange{static_cast<uint64_t>(central.Position),
                                                           static_cast<uint64_t>(central.End)}},
             "The local header of entry " + Decimal(number) + " " + NameText(central.ShownName()) +
                 " differs from its central header in " + Joined(fields) +
                 ": a streaming reader and a directory reader see the entry differently.");
}

// The data descriptor after an entry's data, with or without its signature,
// its sizes 4 or 8 bytes wide. The layout that matches the central header is
// taken; without one, the layout the entry's Zip64 block suggests is
// compared. Returns the descriptor's length as read.
uint64_t CheckDescriptor(CheckState& state, const CentralEntry& central, const LocalEntry& local, uint64_t dataEnd,
                         uint64_t number) {
  // With the signature of the record after the longest descriptor.
  const std::string_view bytes =
      dataEnd > static_cast<uint64_t>(INT64_MAX)
          ? std::string_view()
          : WindowBytes(state.Local, static_cast<int64_t>(dataEnd), zipdir::LongestDescriptorSize + 4);
  const bool preferWide = local.Extra.Zip64Blocks > 0 || central.Extra.Zip64Blocks > 0;
  const std::size_t widths[2] = {preferWide ? 8u : 4u, preferWide ? 4u : 8u};
  const auto matches = [&central](const zipdir::DataDescriptor& descriptor) {
    return descriptor.Complete && descriptor.Crc32 == central.Header.Crc32 &&
           descriptor.CompressedSize == central.CompressedSize &&
           descriptor.UncompressedSize == central.UncompressedSize;
  };
  for (const std::size_t width : widths) {
    const zipdir::DataDescriptor descriptor = zipdir::DecodeDataDescriptor(bytes, width);
    if (matches(descriptor)) return descriptor.Length;
  }
  // Where neither layout matches, the one after which the next record's
  // signature stands is the descriptor's, so that the bytes after it are
  // not taken for a gap.
  const auto followed = [&bytes](const zipdir::DataDescriptor& descriptor) {
    return descriptor.Complete && bytes.size() >= descriptor.Length + 2 &&
           bytes.substr(descriptor.Length, 2) == "PK";
  };
  zipdir::DataDescriptor descriptor = zipdir::DecodeDataDescriptor(bytes, widths[0]);
  if (const zipdir::DataDescriptor other = zipdir::DecodeDataDescriptor(bytes, widths[1]);
      !followed(descriptor) && followed(other)) {
    descriptor = other;
  }
  const ByteRange range{dataEnd, dataEnd + descriptor.Length};
  if (!descriptor.Complete) {
    AddFinding(state, CheckId::DescriptorMismatch, {number}, {range},
               "Flag bit 3 promises a data descriptor after the data, but the file ends first.");
    return bytes.size();
  }
  std::vector<std::string> fields;
  if (descriptor.Crc32 != central.Header.Crc32) {
    AddField(fields, "CRC-32", Hex32(descriptor.Crc32), Hex32(central.Header.Crc32));
  }
  if (descriptor.CompressedSize != central.CompressedSize) {
    AddField(fields, "compressed size", Decimal(descriptor.CompressedSize), Decimal(central.CompressedSize));
  }
  if (descriptor.UncompressedSize != central.UncompressedSize) {
    AddField(fields, "uncompressed size", Decimal(descriptor.UncompressedSize), Decimal(central.UncompressedSize));
  }
  AddFinding(state, CheckId::DescriptorMismatch, {number}, {range},
             "The data descriptor after the data is missing or differs from the central header in " +
                 Joined(fields) + ".");
  return descriptor.Length;
}

// The span of one entry whose local header was read: header, name, extra
// field, data and descriptor; with the findings of where its data and span end.
uint64_t CheckSpan(CheckState& state, const CentralEntry& central, const LocalRead& local, uint64_t offset,
                   uint64_t number) {
  const DirectoryBounds& bounds = state.Bounds;
  const auto directoryStart = static_cast<uint64_t>(bounds.Start);
  const auto fileSize = static_cast<uint64_t>(bounds.FileSize);
  const uint64_t dataEnd = SaturatingAdd(local.DataStart, central.CompressedSize);
  bool reported = false;
  if (local.DataStart > directoryStart) {
    AddFinding(state, CheckId::OverlapDirectory, {number}, {ByteRange{offset, local.DataStart}},
               "The local header, name and extra field run into the central directory at " +
                   Decimal(directoryStart) + ".");
    reported = true;
  } else if (dataEnd > directoryStart || dataEnd > fileSize) {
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
  if ((central.Header.Flags & zipdir::DescriptorFlag) != 0 && dataEnd <= fileSize) {
    spanEnd = SaturatingAdd(dataEnd, CheckDescriptor(state, central, local.Entry, dataEnd, number));
  }
  if (!reported && spanEnd > directoryStart) {
    AddFinding(state, CheckId::OverlapDirectory, {number}, {ByteRange{dataEnd, spanEnd}},
               "The data descriptor runs into the central directory at " + Decimal(directoryStart) + ".");
  }
  return std::min(spanEnd, fileSize);
}

// Whether the local header at offset can be read: not in or past the
// directory, not past the end of the file.
bool OffsetPlausible(CheckState& state, uint64_t offset, uint64_t number) {
  const DirectoryBounds& bounds = state.Bounds;
  const ByteRange range = LocalHeaderRange(offset);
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
  return true;
}

void ReportBytesBefore(CheckState& state, uint64_t first) {
  const int64_t bytesBefore = state.Opened.Location.BytesBeforeArchive;
  // A piece of a split archive begins with the end of an entry that starts
  // in the piece before: disk-mismatch names it.
  if (first == 0 || first == UINT64_MAX || state.Split) return;
  std::string message = Decimal(first) + " bytes stand before the first local header (a stub or self-extractor)";
  message += bytesBefore > 0 ? "; the offsets leave out " + Decimal(static_cast<uint64_t>(bytesBefore)) +
                                   " of them, and every offset is moved by that."
                             : "; the offsets count them.";
  AddFinding(state, CheckId::BytesBefore, {}, {ByteRange{0, first}}, message);
}

// The bytes of a name as a finding's sentence may hold them: printable ASCII
// as it is, any other byte as \xNN, at most 255 bytes of the name.
std::string QuotedName(std::string_view name) {
  constexpr char Digits[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (const char character : name.substr(0, 255)) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      quoted += character;
    } else {
      quoted += "\\x";
      quoted += Digits[byte >> 4];
      quoted += Digits[byte & 0xF];
    }
  }
  if (name.size() > 255) quoted += "...";
  return quoted + "\"";
}

// A stored, unencrypted member whose data begins with a local header
// signature holds an archive, which the viewers read in place (OUTER!/MEMBER)
// and --recurse checks too. The finding's range is the member's data.
void CheckNestedArchive(CheckState& state, const CentralEntry& central, const LocalRead& local, uint64_t number) {
  const zipdir::CentralHeader& header = central.Header;
  if (header.Method != 0 || (header.Flags & zipdir::EncryptedFlag) != 0) return;
  if (central.CompressedSize < zipdir::LocalHeaderSize || local.DataStart > static_cast<uint64_t>(INT64_MAX)) return;
  if (!SignatureAt(state.Local, static_cast<int64_t>(local.DataStart), zipdir::LocalSignature)) return;
  AddFinding(state, CheckId::NestedArchive, {number},
             {ByteRange{local.DataStart, SaturatingAdd(local.DataStart, central.CompressedSize)}},
             "The stored member " + QuotedName(central.ShownName()) +
                 " holds an archive: its data begins with a local header signature.");
}

// One entry's local header: read, compared with the central header, and its
// span checked. Sets the record's SpanEnd and what became of the header.
void CheckOneLocalHeader(CheckState& state, const CentralEntry& central, EntryCheckRecord& record) {
  const uint64_t number = record.Index + 1ULL;
  const uint64_t offset = record.LocalOffset;
  record.SpanEnd = 0;
  record.Local = LocalHeaderState::Missing;
  if (!OffsetPlausible(state, offset, number)) return;
  ReadLocalEntry(state.Local, offset, state.LocalHeader);
  const LocalRead& local = state.LocalHeader;
  if (!local.Present) {
    const ByteRange range = LocalHeaderRange(offset);
    if (local.SignatureFound) {
      // What there is of it is this entry's, not an orphan's.
      record.Local = LocalHeaderState::CutShort;
      record.SpanEnd = std::min<uint64_t>(range.End, static_cast<uint64_t>(state.Bounds.FileSize));
      AddFinding(state, CheckId::LocalMissing, {number}, {range},
                 "The local header of entry " + Decimal(number) + " " + NameText(central.ShownName()) + " at " +
                     Decimal(offset) + " is cut short by the end of the file: the file was cut or truncated.");
    } else {
      AddFinding(state, CheckId::LocalMissing, {number}, {range},
                 "No local header signature stands at offset " + Decimal(offset) + ", where the central header of entry " +
                     Decimal(number) + " " + NameText(central.ShownName()) +
                     " says it begins: extractors cannot find its data.");
    }
    return;
  }
  record.Local = LocalHeaderState::Read;
  const uint64_t headerLength = local.DataStart - offset;
  record.LocalShape = static_cast<uint16_t>(std::min<uint64_t>(headerLength, LocalLengthUnknown)) |
                      ((local.Entry.Header.Flags & zipdir::DescriptorFlag) != 0 ? LocalDescriptorBit : 0);
  CompareHeaders(state, central, local, number, offset);
  if (!local.Entry.ExtraField.empty()) {
    ExtraFieldPlace place;
    place.Number = number;
    place.Start = offset + zipdir::LocalHeaderSize + local.Entry.Name.size();
    place.Local = true;
    place.Entry = "entry " + Decimal(number) + " " + NameText(central.ShownName());
    CheckExtraField(state, local.Entry.ExtraField, place);
    CheckHiddenLocalHeader(state, local.Entry.ExtraField, place);
  }
  if (local.Entry.Extra.Zip64Blocks > 1) {
    AddFinding(state, CheckId::Zip64Mismatch, {number}, {ByteRange{offset, local.DataStart}},
               "The local header holds " + Decimal(static_cast<uint64_t>(local.Entry.Extra.Zip64Blocks)) +
                   " Zip64 extra blocks; readers may take the values of either.");
  }
  record.SpanEnd = CheckSpan(state, central, local, offset, number);
  CheckNestedArchive(state, central, local, number);
}

void SortByOffset(EntryCheckRecords& entries) {
  const auto byOffset = [](const EntryCheckRecord& a, const EntryCheckRecord& b) {
    return a.LocalOffset != b.LocalOffset ? a.LocalOffset < b.LocalOffset : a.Index < b.Index;
  };
  if (!std::is_sorted(entries.begin(), entries.end(), byOffset)) std::sort(entries.begin(), entries.end(), byOffset);
}

// The spans in offset order: a local header inside an earlier entry's span
// is an overlap, whether that span ends before or after its own.
void CheckOverlaps(CheckState& state) {
  uint64_t coveredEnd = 0;  // the highest span end so far ...
  uint64_t coverStart = 0;  // ... the start of that span ...
  uint64_t coverOwner = 0;  // ... and its entry, 1-based; 0 for none
  const EntryCheckRecord* coverRecord = nullptr;
  uint64_t firstHeader = UINT64_MAX;
  for (const EntryCheckRecord& record : state.Entries) {
    if (record.Local != LocalHeaderState::Read) continue;
    const uint64_t number = record.Index + 1ULL;
    const uint64_t offset = record.LocalOffset;
    firstHeader = std::min(firstHeader, offset);
    if (coverOwner != 0 && offset < coveredEnd && RoomForFinding(state, CheckId::Overlap, {coverOwner, number})) {
      std::string inner = EntryText(state, record);
      inner[0] = 'E';
      AddFinding(state, CheckId::Overlap, {coverOwner, number},
                 {ByteRange{coverStart, coveredEnd}, ByteRange{offset, record.SpanEnd}},
                 inner + " has its local header at " + Decimal(offset) + ", inside the bytes of " +
                     EntryText(state, *coverRecord) + " (its local header, data and descriptor), which end at " +
                     Decimal(coveredEnd) + ": the two entries share bytes, as the entries of a zip bomb do.");
    }
    if (record.SpanEnd > coveredEnd || coverOwner == 0) {
      coveredEnd = record.SpanEnd;
      coverStart = offset;
      coverOwner = number;
      coverRecord = &record;
    }
  }
  ReportBytesBefore(state, firstHeader);
}

// Tells the source what the pass in offset order will read, before it reads:
// each waiting entry's local header with a name and an extra field as long as
// the central ones and some bytes more (local extra fields are often a little
// longer), the first bytes of its data, and with flag bit 3 the bytes around
// where its data descriptor stands if the local lengths are the central ones.
void HintLocalReads(CheckState& state) {
  constexpr int64_t Slack = 128;
  std::vector<zipdir::SourceRange> hints;
  CentralEntry central;
  std::size_t done = 0;
  for (const EntryCheckRecord& record : state.Entries) {
    WatchEntry(state, done++);
    if (record.Local != LocalHeaderState::Waiting || record.LocalOffset >= static_cast<uint64_t>(state.Bounds.FileSize)) {
      continue;
    }
    if (!ReadCentralEntry(state.Central, static_cast<int64_t>(record.CentralPosition),
                          state.Opened.Location.BytesBeforeArchive, central)) {
      continue;
    }
    const auto offset = static_cast<int64_t>(record.LocalOffset);
    const int64_t header = static_cast<int64_t>(zipdir::LocalHeaderSize) + central.Header.NameLength +
                           central.Header.ExtraLength;
    hints.push_back({offset, header + 4 + Slack});
    const uint64_t descriptor = SaturatingAdd(static_cast<uint64_t>(offset + header), central.CompressedSize);
    if ((central.Header.Flags & zipdir::DescriptorFlag) != 0 && descriptor < static_cast<uint64_t>(state.Bounds.FileSize)) {
      const int64_t from = std::max<int64_t>(static_cast<int64_t>(descriptor) - Slack, 0);
      hints.push_back({from, static_cast<int64_t>(descriptor) - from + static_cast<int64_t>(zipdir::LongestDescriptorSize) + Slack});
    }
  }
  state.Opened.Source->Prefetch(hints);
}

}  // namespace

void CheckLocalHeaderInWalk(CheckState& state, const CentralEntry& central, EntryCheckRecord& record) {
  if (record.LocalOffset < state.LocalReadUpTo || state.GatherLocalReads) {
    record.Local = LocalHeaderState::Waiting;
    state.LocalWaiting = true;
    return;
  }
  state.LocalReadUpTo = record.LocalOffset;
  CheckOneLocalHeader(state, central, record);
}

void CheckLocalHeaders(CheckState& state) {
  SortByOffset(state.Entries);
  if (state.GatherLocalReads && state.LocalWaiting) HintLocalReads(state);
  std::size_t done = 0;
  CentralEntry central;
  constexpr std::size_t HintedAtOnce = 4096;
  for (EntryCheckRecord& record : state.Entries) {
    if (!state.LocalWaiting) break;
    if (done % HintedAtOnce == 0) HintWaitingLocalHeaders(state, done, HintedAtOnce);
    WatchEntry(state, done++);
    if (record.Local != LocalHeaderState::Waiting) continue;
    // The header was read whole in the walk; read again it gives the same.
    if (!ReadCentralEntry(state.Central, static_cast<int64_t>(record.CentralPosition),
                          state.Opened.Location.BytesBeforeArchive, central)) {
      central = CentralEntry{};
    }
    CheckOneLocalHeader(state, central, record);
  }
  CheckOverlaps(state);
}

}  // namespace checks
