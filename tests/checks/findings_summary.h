// What the tests of the checks compare: each finding as "check:entries",
// sorted, and the two-file archive that their rows change one thing of.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "checks/findings.h"
#include "checks/registry.h"
#include "tests/support/zip_fixture.h"

namespace checkstest {

using Members = std::vector<testsupport::Member>;

// "check:entries" of each finding, sorted: "overlap:1,2", "bytes-before:".
inline std::vector<std::string> Summary(const std::vector<checks::Finding>& findings) {
  std::vector<std::string> lines;
  for (const checks::Finding& finding : findings) {
    std::string line = std::string(checks::CheckName(finding.Check)) + ":";
    for (std::size_t i = 0; i < finding.Entries.size(); ++i) {
      if (i > 0) line += ',';
      line += std::to_string(finding.Entries[i]);
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

inline Members TwoFiles() {
  return {testsupport::StoredMember("a.txt", "alpha\n"), testsupport::StoredMember("b.txt", "beta\n")};
}

// Members with one change made to them, laid out by MemberArchive.
template <typename Change>
std::string Changed(Members members, Change change) {
  change(members);
  return testsupport::MemberArchive(members);
}

}  // namespace checkstest
