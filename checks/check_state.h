// What the checks keep while they run: the archive they check, 48 bytes per
// entry (where its local header and central header stand, its span's end,
// two name hashes, what became of its local header), the findings so far,
// and the two windows through which they read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "checks/archive_checks.h"
#include "checks/byte_window.h"
#include "checks/check_watch.h"
#include "checks/findings.h"
#include "checks/header_reads.h"
#include "checks/name_checks.h"
#include "checks/record_memory.h"
#include "zipdir/archive.h"

namespace checks {

// What became of an entry's local header.
enum class LocalHeaderState : uint8_t {
  Waiting,   // not read yet: its offset lies below one the walk has read
  Missing,   // no signature, or an offset the file or the directory rules out
  CutShort,  // the signature, but the file ends inside the header
  Read,      // read whole and compared with the central header
  OtherDisk,  // on another disk of a split archive: not in this file
};

inline constexpr uint16_t LocalLengthUnknown = 0x7FFF;
inline constexpr uint16_t LocalDescriptorBit = 0x8000;

struct EntryCheckRecord {
  uint64_t LocalOffset = 0;      // moved by the data before the archive
  uint64_t CentralPosition = 0;  // where the entry's central header stands
  uint64_t SpanEnd = 0;          // set once the local header is read; 0 without one
                                 // (it and LocalOffset serve the duplicate check as marks after)
  uint64_t NameHash = 0;         // KeyedHash of the name as an extractor writes it
  uint64_t FoldedHash = 0;       // KeyedHash of FoldedName of it
  uint32_t Index = 0;            // 0-based, in central directory order
  LocalHeaderState Local = LocalHeaderState::Waiting;
  // The name an extractor writes is not the name's bytes as shown (a NUL cuts
  // it, or code page 437 decodes it): NameHash is then no hash of those bytes.
  bool NameDecoded = false;
  // Once the local header is read: its length (30 + name + extra) below
  // LocalLengthUnknown, else LocalLengthUnknown; LocalDescriptorBit set when
  // its flag bit 3 says a data descriptor follows the data. The walk of
  // local headers asks the source for just these bytes.
  uint16_t LocalShape = LocalLengthUnknown;
};
static_assert(sizeof(EntryCheckRecord) <= 48);
using EntryCheckRecords = std::vector<EntryCheckRecord, RecordAllocator<EntryCheckRecord>>;

// Where the directory and the end records stand, as the opening found them
// and the checks of the end records and of the directory's bounds read them.
struct DirectoryBounds {
  int64_t FileSize = 0;
  int64_t Start = 0;  // the walk's start: CentralStart
  int64_t End = 0;    // Start plus the directory's size
  int64_t EndRecord = 0;
  // The Zip64 end record with its extensible data, and the locator right
  // before the end record, where they stand; -1 where none does.
  int64_t Zip64RecordStart = -1;
  int64_t Zip64RecordEnd = -1;
  int64_t LocatorStart = -1;
  int64_t RecordsStart = 0;  // the Zip64 end record, its locator or the end record, whichever comes first
  int64_t HeadersEnd = 0;    // where the last central header read in the directory's bytes ends
  // Where the directory's bytes end for the scan of what nothing covers: at
  // HeadersEnd, or at RecordsStart where a header past the stated end was
  // named.
  int64_t CoveredEnd = 0;
};

struct CheckState {
  const zipdir::Archive& Opened;
  CheckWatcher Watcher{};
  CheckSettings Settings{};
  EntryCheckRecords Entries{};
  std::vector<Finding> Findings{};
  std::array<std::size_t, CheckCount> Dropped{};  // findings not kept, per check
  std::array<std::size_t, CheckCount> Kept{};
  // The entries (1-based) that the findings not kept name, per check, where
  // Settings.CountOmittedPerEntry asks for them.
  std::array<std::vector<uint32_t>, CheckCount> DroppedEntries{};
  std::array<std::size_t, CheckCount> DroppedOfArchive{};  // and those that name no entry
  DirectoryBounds Bounds{};
  int64_t WalkEnd = 0;  // where the walk of the counted entries ended
  int64_t OtherDirectory = -1;  // the other directory a finding of directory-offset-ambiguous named
  // Whether the end records name another disk than 0 (a piece of a split
  // or spanned archive), this piece's disk, and the entries the walk found
  // to start on other disks, whose local headers are not in this file.
  bool Split = false;
  uint32_t ThisDisk = 0;
  uint32_t StartDisk = 0;
  uint64_t EntriesElsewhere = 0;
  // The Zip64 locator and end record, where Bounds says they stand.
  zipdir::Zip64Locator Locator{};
  zipdir::Zip64EndRecord Zip64Record{};
  int64_t HintedWindow = -1;  // the directory's window whose local headers were last hinted to the source
  bool WalkComplete = false;
  uint64_t LocalReadUpTo = 0;  // the highest local header offset the walk has read
  bool LocalWaiting = false;   // some entry's local header waits for the pass in offset order
  // The source's reads cost a round trip each (a server's file): every local
  // header waits for the pass in offset order, which hints them all first.
  bool GatherLocalReads = false;
  ByteWindow Central{};  // central headers, read again
  ByteWindow Local{};    // local headers and the bytes between spans, in rising order
  LocalRead LocalHeader{};  // the local header last read through Local
  FoldScratch Folding{};    // the name folding's buffer, kept from name to name
};

// Keeps finding, or counts it once FindingsKeptPerCheck of its check are
// kept; drops it when its check is ignored. Its severity is its check's
// unless level says otherwise (SeverityFits).
void AddFinding(CheckState& state, CheckId check, std::vector<uint64_t> entries, std::vector<ByteRange> ranges,
                std::string message, std::optional<Severity> level = std::nullopt);

// Whether a finding of check about entries would be kept: where it would
// not (its check ignored, or past the cap), it is counted now, as AddFinding
// would count it, and false tells the caller not to build it. A flood of
// signatures then costs no sentence per signature.
bool RoomForFinding(CheckState& state, CheckId check, std::initializer_list<uint64_t> entries = {});

// Whether a finding of check would be kept: its check not ignored, its cap
// not reached. Counts nothing.
bool FindingRoomLeft(const CheckState& state, CheckId check);

// Counts count findings of check that name no entry past its cap, as
// AddFinding would count them one by one; none where the check is ignored.
void CountPastCap(CheckState& state, CheckId check, uint64_t count);

// Asks the watcher once per 4,096 entries of a pass.
inline void WatchEntry(const CheckState& state, std::size_t done) {
  if ((done & 4095) == 4095) WatchChecks(state.Watcher);
}

// "entry 2 \"b.txt\"": the entry by number and name, its central header
// read again through the directory's window.
std::string EntryText(CheckState& state, const EntryCheckRecord& record);

// "a", "a and b", "a, b and c": the fields a finding names.
std::string Joined(const std::vector<std::string>& parts);

// Decimal and hexadecimal texts for the findings' sentences.
std::string Decimal(uint64_t value);
std::string Hex32(uint32_t value);

}  // namespace checks
