// Findings counted and selected, and the severities' names.
#include "checks/findings.h"

#include <algorithm>

namespace checks {

std::string_view SeverityName(Severity severity) {
  switch (severity) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    case Severity::Info: return "info";
  }
  // Reached only by a value outside the enumeration, which then reads as the gravest severity.
  return "error";
}

std::string OmittedText(uint64_t count) {
  return std::to_string(count) + (count == 1 ? " more finding of this check is not listed."
                                             : " more findings of this check are not listed.");
}

std::optional<Severity> SeverityNamed(std::string_view name) {
  // Goes through SeverityName so that each name is spelled in one place; the match is exact, case
  // included.
  for (const Severity severity : {Severity::Error, Severity::Warning, Severity::Info}) {
    if (SeverityName(severity) == name) return severity;
  }
  return std::nullopt;
}

const CheckRow* CheckNamed(std::string_view name) {
  for (const CheckRow& row : Registry) {
    if (row.Name == name) return &row;
  }
  return nullptr;
}

void CountFinding(FindingCounts& counts, const Finding& finding) {
  const uint64_t count = finding.Omitted > 0 ? finding.Omitted : 1;
  switch (finding.Level) {
    case Severity::Error: counts.Errors += count; break;
    case Severity::Warning: counts.Warnings += count; break;
    case Severity::Info: counts.Infos += count; break;
  }
}

FindingCounts CountFindings(const std::vector<Finding>& findings) {
  FindingCounts counts;
  for (const Finding& finding : findings) CountFinding(counts, finding);
  return counts;
}

uint64_t FailingCount(const FindingCounts& counts, Severity failOn) {
  // Each milder threshold adds to the graver counts: with 2 errors, 3 warnings and 4 infos,
  // failing on warnings gives 5 and on infos 9.
  uint64_t failing = counts.Errors;
  if (failOn != Severity::Error) failing += counts.Warnings;
  if (failOn == Severity::Info) failing += counts.Infos;
  return failing;
}

// Only Entries is searched: a finding about the archive itself concerns no entry, and
// OmittedOfEntries is not consulted.
bool ConcernsEntry(const Finding& finding, uint64_t entry) {
  return std::find(finding.Entries.begin(), finding.Entries.end(), entry) != finding.Entries.end();
}

}  // namespace checks
