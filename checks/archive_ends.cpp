/*
 * Compares where an opened archive's end records say things lie with what the file holds there.
 * Trailing bytes and the two candidate directory starts are examined through the state's central
 * window, and results go to AddFinding. The disk numbers are settled before the directory walk,
 * which compares them with each central header and counts the entries that start elsewhere; the
 * split report reads that count, so it has to come after the walk.
 */
#include "checks/archive_ends.h"

#include <algorithm>
#include <string>

#include "zipdir/format.h"

namespace checks {

namespace {

// A tape block: bsdtar pads what it writes to a pipe with zeros to a
// multiple of it.
constexpr uint64_t TapeBlockSize = 10240;

// Whether the bytes [after, fileSize) are a tape block's padding: zeros that
// end the file at a multiple of the block.
bool TapePadding(CheckState& state, uint64_t after, uint64_t fileSize) {
  // The caller has made sure that after lies below fileSize, so the subtraction can't wrap. With a
  // file of 20,480 bytes and after at 20,000, the 480 bytes left may be padding; a tail of 10,240
  // bytes or more never is, which also keeps the request small for the window.
  if (fileSize % TapeBlockSize != 0 || fileSize - after >= TapeBlockSize) return false;
  const auto count = static_cast<std::size_t>(fileSize - after);
  const std::string_view bytes = WindowBytes(state.Central, static_cast<int64_t>(after), count);
  return bytes.size() == count && std::all_of(bytes.begin(), bytes.end(), [](char byte) { return byte == 0; });
}

void CheckBytesAfter(CheckState& state) {
  const zipdir::Archive& opened = state.Opened;
  const auto after =
      static_cast<uint64_t>(opened.Location.EndRecordPosition) + zipdir::EndRecordSize + opened.EndRec.CommentLength;
  const auto fileSize = static_cast<uint64_t>(state.Bounds.FileSize);
  // Also taken when the stated comment length runs past the end of the file.
  if (after >= fileSize) return;
  const ByteRange range{after, fileSize};
  const uint64_t count = fileSize - after;
  if (TapePadding(state, after, fileSize)) {
    AddFinding(state, CheckId::BytesAfter, {}, {range},
               Decimal(count) + " zero bytes follow the end-of-central-directory record and its comment, up to a "
                                "multiple of 10,240 bytes: the padding of a tape block, as bsdtar writes to a pipe.",
               Severity::Info);
    return;
  }
  AddFinding(state, CheckId::BytesAfter, {}, {range},
             Decimal(count) + (count == 1 ? " byte follows" : " bytes follow") +
                 " the end-of-central-directory record and its comment, where the archive should end.");
}

void CheckDirectoryOffsets(CheckState& state) {
  const zipdir::EffectiveDirectory& directory = state.Opened.Directory;
  const auto fileSize = static_cast<uint64_t>(state.Bounds.FileSize);
  if (directory.Entries == 0) return;
  const uint64_t stated = directory.Offset;
  const int64_t directoryEnd = directory.RecordPosition;
  const uint64_t size = directory.Size;
  // A size larger than the directory's end would wrap the subtraction below.
  if (size > static_cast<uint64_t>(directoryEnd) || stated >= fileSize) return;
  const auto adjusted = static_cast<uint64_t>(directoryEnd) - size;
  if (adjusted == stated) return;
  // With the directory ending at 1,000 and a size of 200, the adjusted start is 800; a stated 700
  // is ambiguous only if a central header's signature stands at both.
  if (SignatureAt(state.Central, static_cast<int64_t>(stated), zipdir::CentralSignature) &&
      SignatureAt(state.Central, static_cast<int64_t>(adjusted), zipdir::CentralSignature)) {
    // Set apart from the finding, so it holds even where the check is ignored.
    state.OtherDirectory = static_cast<int64_t>(adjusted);
    AddFinding(state, CheckId::DirectoryOffsetAmbiguous, {},
               {ByteRange{stated, stated + size}, ByteRange{adjusted, adjusted + size}},
               "Both the stated central directory offset " + Decimal(stated) +
                   " and the end-of-central-directory record's position less the directory's size, " +
                   Decimal(adjusted) +
                   ", hold a central header: readers that adjust for data before the archive and readers that "
                   "don't see different directories.");
  }
}

}  // namespace

void CheckArchiveEnds(CheckState& state) {
  CheckBytesAfter(state);
  CheckDirectoryOffsets(state);
}

void FindDisks(CheckState& state) {
  const zipdir::EndRecord& end = state.Opened.EndRec;
  const bool zip64 = state.Bounds.Zip64RecordStart >= 0;
  uint32_t thisDisk = end.DiskNumber;
  uint32_t startDisk = end.StartDisk;
  // A saturated 16-bit field defers to the Zip64 record. Without that record the saturated number
  // stands and counts as a nonzero disk.
  if (zip64 && thisDisk == zipdir::Saturated16) thisDisk = state.Zip64Record.DiskNumber;
  if (zip64 && startDisk == zipdir::Saturated16) startDisk = state.Zip64Record.StartDisk;
  // A locator giving a total of 0 or 1 disks doesn't make the archive split.
  const bool locatorSplits =
      state.Bounds.LocatorStart >= 0 && (state.Locator.Zip64EndDisk != 0 || state.Locator.TotalDisks > 1);
  state.ThisDisk = thisDisk;
  state.Split = thisDisk != 0 || startDisk != 0 || locatorSplits;
  state.StartDisk = startDisk;
}

void ReportSplitArchive(CheckState& state) {
  if (!state.Split) return;
  const auto position = static_cast<uint64_t>(state.Bounds.EndRecord);
  std::string message = "The end-of-central-directory record names disk " + Decimal(state.ThisDisk) +
                        ", the central directory starting on disk " + Decimal(state.StartDisk) +
                        ": this file is one piece of a split or spanned archive, and its other pieces are needed "
                        "to read it";
  if (state.EntriesElsewhere > 0) {
    message += "; " + Decimal(state.EntriesElsewhere) +
               (state.EntriesElsewhere == 1 ? " entry starts" : " entries start") +
               " on other disks, and the local headers there are not checked";
  }
  // Names no entry, so sorting puts it among the archive's own findings, ahead of those of
  // entries.
  AddFinding(state, CheckId::DiskMismatch, {}, {ByteRange{position, position + zipdir::EndRecordSize}},
             message + ".");
}

}  // namespace checks
