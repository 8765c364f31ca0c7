// What the checks of an archive's structure find, as values: which check, how
// grave, the entries and byte ranges it concerns, and one sentence in the
// terms of the format. The checks never print; the frame shows findings on
// the screens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zipdir {

enum class Severity : uint8_t { Error, Warning, Info };

// The checks, in the order their findings are listed for one entry.
enum class CheckId : uint8_t {
  LocalMissing,
  LocalMismatch,
  DescriptorMismatch,
  Overlap,
  OverlapDirectory,
  OrphanLocal,
  EndRecordAmbiguous,
  DirectoryOffsetAmbiguous,
  CountMismatch,
  Zip64Mismatch,
  BytesBefore,
  BytesAfter,
  DuplicateName,
  DuplicateNameFolded,
  UnsafePath,
  OddPath,
  ControlInName,
  Utf8Invalid,
  UnicodePathIgnored,
  DirectoryMismatch,
  DataPastEnd,
};
inline constexpr std::size_t CheckCount = 21;

// The check's stable id ("local-missing", "overlap", ...) and its severity.
std::string_view CheckName(CheckId check);
Severity CheckSeverity(CheckId check);
// "error", "warning" or "info".
std::string_view SeverityName(Severity severity);

// Bytes [Start, End) of the file.
struct ByteRange {
  uint64_t Start = 0;
  uint64_t End = 0;
};

struct Finding {
  CheckId Check = CheckId::LocalMissing;
  Severity Level = Severity::Error;
  std::vector<uint64_t> Entries;  // 1-based, in central directory order; empty for the archive's own
  std::vector<ByteRange> Ranges;
  std::string Message;  // one sentence, ending in "."; numbers and fixed words only, never a name
};

// Beyond this many findings of one check, the rest are counted, not kept:
// a hostile archive of a million entries gives no million findings.
inline constexpr std::size_t FindingsKeptPerCheck = 100;

// How many findings of each severity.
struct FindingCounts {
  std::size_t Errors = 0;
  std::size_t Warnings = 0;
  std::size_t Infos = 0;
};
FindingCounts CountFindings(const std::vector<Finding>& findings);

// Whether finding concerns entry (1-based).
bool ConcernsEntry(const Finding& finding, uint64_t entry);

}  // namespace zipdir
