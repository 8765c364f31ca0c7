// The tables of checks that users read, in the README and in the man page
// marlune-viewers-checks(7), list exactly the registry's checks: the same
// ids, in the same order, with the same severities.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "checks/registry.h"

namespace {

using IdAndSeverity = std::pair<std::string, std::string>;

std::string WholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<IdAndSeverity> RegistryRows() {
  std::vector<IdAndSeverity> rows;
  for (const checks::CheckRow& row : checks::Registry) {
    rows.emplace_back(std::string(row.Name), std::string(checks::SeverityName(row.Level)));
  }
  return rows;
}

// The rows of text that match pattern, its two groups each.
std::vector<IdAndSeverity> Rows(const std::string& text, const std::regex& pattern) {
  std::vector<IdAndSeverity> rows;
  std::istringstream lines(text);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, match, pattern)) rows.emplace_back(match[1], match[2]);
  }
  return rows;
}

// The README's table: | `id` | severity | what it finds |
TEST(Registry, TheReadmeTableListsItsChecks) {
  const std::regex row(R"re(\| `([a-z0-9-]+)` \| (error|warning|info) \|.*)re");
  EXPECT_EQ(Rows(WholeFile(SOURCE_DIR "/README.md"), row), RegistryRows());
}

// The man page's tagged paragraphs: .BR id\-with\-hyphens " (severity)"
TEST(Registry, TheManPageListsItsChecks) {
  const std::regex row(R"re(\.BR ([a-z0-9\\-]+) " \((error|warning|info)\)")re");
  std::vector<IdAndSeverity> rows = Rows(WholeFile(SOURCE_DIR "/doc/marlune-viewers-checks.7"), row);
  for (IdAndSeverity& id : rows) id.first = std::regex_replace(id.first, std::regex(R"(\\-)"), "-");
  EXPECT_EQ(rows, RegistryRows());
}

}  // namespace
