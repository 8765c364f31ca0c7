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
  return "error";
}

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

bool ConcernsEntry(const Finding& finding, uint64_t entry) {
  return std::find(finding.Entries.begin(), finding.Entries.end(), entry) != finding.Entries.end();
}

}  // namespace checks
