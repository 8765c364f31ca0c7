// The table of checks: stable ids and severities.
#include "zipdir/findings.h"

#include <algorithm>

namespace zipdir {

namespace {

// Rows are found by position, so a new enumerator in CheckId needs its row at the same place and
// CheckCount raised with it. Too many rows do not compile; too few do, and leave rows with an
// empty name and the level Error, the enumerator of value 0.
struct CheckRow {
  std::string_view Name;
  Severity Level;
};

// In the order of CheckId.
constexpr CheckRow Checks[CheckCount] = {
    {"local-missing", Severity::Error},
    {"local-mismatch", Severity::Error},
    {"descriptor-mismatch", Severity::Error},
    {"overlap", Severity::Error},
    {"overlap-directory", Severity::Error},
    {"orphan-local", Severity::Warning},
    {"end-record-ambiguous", Severity::Error},
    {"directory-offset-ambiguous", Severity::Error},
    {"count-mismatch", Severity::Error},
    {"zip64-mismatch", Severity::Error},
    {"bytes-before", Severity::Info},
    {"bytes-after", Severity::Warning},
    {"duplicate-name", Severity::Error},
    {"duplicate-name-folded", Severity::Warning},
    {"unsafe-path", Severity::Error},
    {"odd-path", Severity::Warning},
    {"control-in-name", Severity::Warning},
    {"utf8-invalid", Severity::Warning},
    {"unicode-path-ignored", Severity::Warning},
    {"directory-mismatch", Severity::Warning},
    {"data-past-end", Severity::Error},
};

}  // namespace

// The enumerator's value is the index: Overlap is 3, and row 3 gives "overlap". The index is not
// tested, so check must be an enumerator of CheckId.
std::string_view CheckName(CheckId check) { return Checks[static_cast<std::size_t>(check)].Name; }

Severity CheckSeverity(CheckId check) { return Checks[static_cast<std::size_t>(check)].Level; }

std::string_view SeverityName(Severity severity) {
  switch (severity) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    case Severity::Info: return "info";
  }
  // Only a value that is no enumerator gets here, and it reads as the gravest level.
  return "error";
}

// Goes by the level kept in each finding, not by the table.
FindingCounts CountFindings(const std::vector<Finding>& findings) {
  FindingCounts counts;
  for (const Finding& finding : findings) {
    switch (finding.Level) {
      case Severity::Error: ++counts.Errors; break;
      case Severity::Warning: ++counts.Warnings; break;
      case Severity::Info: ++counts.Infos; break;
    }
  }
  return counts;
}

// An archive's own finding lists no entries and so concerns none.
bool ConcernsEntry(const Finding& finding, uint64_t entry) {
  return std::find(finding.Entries.begin(), finding.Entries.end(), entry) != finding.Entries.end();
}

}  // namespace zipdir
