// What the checks of an archive's structure find, as values: which check, how
// grave, the entries and byte ranges it concerns, and one sentence in the
// terms of the format. The checks never print; the frame shows findings on
// the screens and writes them as JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/registry.h"

namespace checks {

// Bytes [Start, End) of the file.
struct ByteRange {
  uint64_t Start = 0;
  uint64_t End = 0;
};

// How many of the findings that a finding stands for concern one entry.
struct EntryCount {
  uint64_t Entry = 0;  // 1-based
  uint64_t Count = 0;
};

struct Finding {
  CheckId Check = CheckId::LocalMissing;
  Severity Level = Severity::Error;
  std::vector<uint64_t> Entries;  // 1-based, in central directory order; empty for the archive's own
  std::vector<ByteRange> Ranges;
  // One sentence, ending in ".". Names stand in it as NameText makes them:
  // printable UTF-8 between quotes, so that the whole sentence may be shown
  // as it is and acts on no terminal.
  std::string Message;
  // The finding that stands for those of its check past the cap: how many
  // it stands for, and, where CheckSettings::CountOmittedPerEntry asked for
  // them, how many of those concern each entry, by rising entry.
  uint64_t Omitted = 0;
  std::vector<EntryCount> OmittedOfEntries;
  uint64_t OmittedOfArchive = 0;  // of those, the ones that name no entry (where counted per entry)
};

// Beyond this many findings of one check, the rest are counted, not kept:
// a hostile archive of a million entries gives no million findings.
inline constexpr std::size_t FindingsKeptPerCheck = 100;

// How many findings of each severity: a finding that stands for those past
// the cap counts as many as it stands for.
struct FindingCounts {
  uint64_t Errors = 0;
  uint64_t Warnings = 0;
  uint64_t Infos = 0;
};
void CountFinding(FindingCounts& counts, const Finding& finding);
FindingCounts CountFindings(const std::vector<Finding>& findings);
// The findings of severity failOn or graver; a run that has any fails.
uint64_t FailingCount(const FindingCounts& counts, Severity failOn);

// The sentence of the finding that stands for count findings past the cap:
// "1 more finding of this check is not listed.", "N more findings ...".
std::string OmittedText(uint64_t count);

// The severity named "error", "warning" or "info", or none.
std::optional<Severity> SeverityNamed(std::string_view name);

// Whether finding concerns entry (1-based).
bool ConcernsEntry(const Finding& finding, uint64_t entry);

}  // namespace checks
