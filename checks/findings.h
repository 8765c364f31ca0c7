// What the checks of an archive's structure find, as values: which check, how
// grave, the entries and byte ranges it concerns, and one sentence in the
// terms of the format. The checks never print; the frame shows findings on
// the screens and writes them as JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "checks/registry.h"

namespace checks {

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

}  // namespace checks
