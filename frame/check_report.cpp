#include "frame/check_report.h"

#include <string>
#include <string_view>

#include "checks/archive_checks.h"
#include "console/console.h"

namespace frame {

namespace {

constexpr std::size_t LineWidth = 79;
constexpr std::string_view MessageIndent = "   ";
// An entry list longer than this is cut, with the number left out.
constexpr std::size_t EntriesShown = 8;

std::string Plural(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string CountsText(const std::vector<const checks::Finding*>& shown) {
  std::size_t counts[3] = {0, 0, 0};
  for (const checks::Finding* finding : shown) ++counts[static_cast<int>(finding->Level)];
  if (shown.empty()) return "no findings";
  return Plural(counts[0], "error", "errors") + ", " + Plural(counts[1], "warning", "warnings") + ", " +
         std::to_string(counts[2]) + " info";
}

// "2", "2 and 3", "2, 3 and 9"; beyond EntriesShown the rest are counted.
template <typename T, typename Text>
std::string ListText(const std::vector<T>& items, Text text) {
  std::string list;
  const std::size_t shown = items.size() > EntriesShown ? EntriesShown : items.size();
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) list += (i + 1 == shown && shown == items.size()) ? " and " : ", ";
    list += text(items[i]);
  }
  if (shown < items.size()) list += " and " + std::to_string(items.size() - shown) + " more";
  return list;
}

// A range of at most one byte is written as its start. A range ends at or
// after its start, and may stand at the top of the 64-bit offsets.
bool OneByte(const checks::ByteRange& range) { return range.End - range.Start <= 1; }

std::string RangeText(const checks::ByteRange& range) {
  if (OneByte(range)) return std::to_string(range.Start);
  return std::to_string(range.Start) + "-" + std::to_string(range.End - 1);
}

void WriteMessage(std::string_view message) { WriteBrokenText(message, MessageIndent); }

void WriteFinding(const checks::Finding& finding) {
  std::string line = " ";
  line += checks::SeverityName(finding.Level);
  line.resize(9, ' ');
  line += checks::CheckName(finding.Check);
  const char* separator = ": ";
  if (!finding.Entries.empty()) {
    line += separator;
    line += finding.Entries.size() == 1 ? "entry " : "entries ";
    line += ListText(finding.Entries, [](uint64_t entry) { return std::to_string(entry); });
    separator = "; ";
  }
  if (!finding.Ranges.empty()) {
    line += separator;
    line += finding.Ranges.size() == 1 && OneByte(finding.Ranges[0]) ? "byte " : "bytes ";
    line += ListText(finding.Ranges, RangeText);
  }
  // A long heading breaks like a sentence, at a blank.
  const std::string_view heading = line;
  if (heading.size() <= LineWidth) {
    console::WriteText(heading);
    console::WriteLineEnd();
  } else {
    const std::size_t cut = heading.rfind(' ', LineWidth);
    console::WriteText(heading.substr(0, cut));
    console::WriteLineEnd();
    WriteMessage(heading.substr(cut + 1));
  }
  WriteMessage(finding.Message);
}

template <typename Select>
void ShowSelected(const Findings& findings, std::string_view title, Select select) {
  std::vector<const checks::Finding*> shown;
  for (const checks::Finding& finding : findings) {
    if (select(finding)) shown.push_back(&finding);
  }
  console::WriteText(title);
  console::WriteText(CountsText(shown));
  console::WriteLineEnd();
  for (const checks::Finding* finding : shown) WriteFinding(*finding);
}

}  // namespace

void WriteBrokenText(std::string_view text, std::string_view indent) {
  const std::size_t room = LineWidth - indent.size();
  while (!text.empty()) {
    std::size_t cut = text.size();
    if (cut > room) {
      cut = text.rfind(' ', room);
      if (cut == std::string_view::npos || cut == 0) cut = room;
    }
    console::WriteText(indent);
    console::WriteText(text.substr(0, cut));
    console::WriteLineEnd();
    text.remove_prefix(cut);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
}

// The break stops the checks of a large archive as it stops the listing; the
// next console operation takes it.
Findings RunChecks(const zipdir::Archive& archive, checks::CheckRules rules) {
  const checks::CheckWatcher watcher{[](void*) { return !console::BreakIsPending(); }, nullptr};
  return checks::CheckArchive(archive, watcher, rules);
}

checks::CheckRules RulesOf(const RunOptions& options) { return checks::CheckRules{options.PypiRules}; }

Findings CheckOpenedOrNot(const zipdir::Archive& archive, zipdir::ZipStatus status, checks::CheckWatcher watcher,
                          checks::CheckRules rules) {
  if (status == zipdir::StatusOk) return checks::CheckArchive(archive, watcher, rules);
  if (checks::EndRecordMissing(archive, status)) return checks::CheckUnopenedArchive(archive, watcher, rules);
  return {};
}

Findings RunChecksAfter(const zipdir::Archive& archive, zipdir::ZipStatus status, checks::CheckRules rules) {
  const checks::CheckWatcher watcher{[](void*) { return !console::BreakIsPending(); }, nullptr};
  return CheckOpenedOrNot(archive, status, watcher, rules);
}

int StatusAfterChecks(int status, bool checked, const Findings& findings) {
  const bool replaced = status == zipdir::StatusOk || status == zipdir::StatusBadSignature ||
                        status == zipdir::StatusShortRecord;
  return checked && replaced && CheckFoundError(findings) ? CheckErrorStatus : status;
}

bool CheckFoundError(const Findings& findings) {
  for (const checks::Finding& finding : findings) {
    if (finding.Level == checks::Severity::Error) return true;
  }
  return false;
}

void ShowAllFindings(const Findings& findings) {
  ShowSelected(findings, "Check: ", [](const checks::Finding&) { return true; });
}

void ShowArchiveFindings(const Findings& findings) {
  ShowSelected(findings, " Check of the archive: ",
               [](const checks::Finding& finding) { return finding.Entries.empty(); });
  std::size_t ofEntries = 0;
  for (const checks::Finding& finding : findings) ofEntries += finding.Entries.empty() ? 0 : 1;
  if (ofEntries > 0) {
    console::WriteText(" Findings of entries: " + std::to_string(ofEntries) + ", each on its entry's screen");
    console::WriteLineEnd();
  }
}

void ShowEntryFindings(const Findings& findings, uint64_t entry) {
  ShowSelected(findings, " Check of this entry: ",
               [entry](const checks::Finding& finding) { return checks::ConcernsEntry(finding, entry); });
}

}  // namespace frame
