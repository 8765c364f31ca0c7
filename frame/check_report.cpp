#include "frame/check_report.h"

#include <algorithm>
#include <string>
#include <vector>
#include <string_view>

#include "checks/archive_checks.h"
#include "console/console.h"

namespace frame {

namespace {

constexpr std::size_t LineWidth = 79;
constexpr std::string_view MessageIndent = "   ";
// An entry list longer than this is cut, with the number left out.
constexpr std::size_t EntriesShown = 8;

std::string Plural(uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string CountsText(const checks::FindingCounts& counts) {
  return Plural(counts.Errors, "error", "errors") + ", " + Plural(counts.Warnings, "warning", "warnings") + ", " +
         std::to_string(counts.Infos) + " info";
}

std::string CountsText(const std::vector<const checks::Finding*>& shown) {
  if (shown.empty()) return "no findings";
  checks::FindingCounts counts;
  for (const checks::Finding* finding : shown) checks::CountFinding(counts, *finding);
  return CountsText(counts);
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

// text broken at blanks so that no line, indent first, passes column 79.
void AddBrokenText(std::vector<std::string>& lines, std::string_view text, std::string_view indent) {
  const std::size_t room = LineWidth - indent.size();
  while (!text.empty()) {
    std::size_t cut = text.size();
    if (cut > room) {
      cut = text.rfind(' ', room);
      if (cut == std::string_view::npos || cut == 0) cut = room;
    }
    lines.push_back(std::string(indent) + std::string(text.substr(0, cut)));
    text.remove_prefix(cut);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
}

// The sentence of a finding, indented.
void AddMessage(std::vector<std::string>& lines, std::string_view message) {
  AddBrokenText(lines, message, MessageIndent);
}

// A line of the programs' own text; a long one breaks like a sentence, at a
// blank.
void AddHeading(std::vector<std::string>& lines, std::string_view heading) {
  if (heading.size() <= LineWidth) {
    lines.emplace_back(heading);
  } else {
    const std::size_t cut = heading.rfind(' ', LineWidth);
    lines.emplace_back(heading.substr(0, cut));
    AddMessage(lines, heading.substr(cut + 1));
  }
}

void AddFinding(std::vector<std::string>& lines, const checks::Finding& finding) {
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
  AddHeading(lines, line);
  AddMessage(lines, finding.Message);
}

std::vector<std::string> ShownLines(const std::vector<const checks::Finding*>& shown, std::string_view title) {
  std::vector<std::string> lines{std::string(title) + CountsText(shown)};
  for (const checks::Finding* finding : shown) AddFinding(lines, *finding);
  return lines;
}

void ShowLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    console::WriteText(line);
    console::WriteLineEnd();
  }
}

// Whether a finding stands on an entry's screen: it concerns an entry that
// is listed (every entry, without a list).
bool OnAnEntryScreen(const checks::Finding& finding, const std::vector<bool>* listed) {
  for (const uint64_t entry : finding.Entries) {
    if (listed == nullptr || (entry < listed->size() && (*listed)[entry])) return true;
  }
  return false;
}

// The finding that stands for count of check's findings past the cap, on
// one screen of the detail viewer: of entry, or of the archive (entry 0).
checks::Finding OmittedOn(const checks::Finding& more, uint64_t entry, uint64_t count) {
  checks::Finding finding;
  finding.Check = more.Check;
  finding.Level = more.Level;
  if (entry != 0) finding.Entries = {entry};
  finding.Message = checks::OmittedText(count);
  finding.Omitted = count;
  return finding;
}

// How many of the findings past the cap that more stands for concern entry.
uint64_t OmittedOfEntry(const checks::Finding& more, uint64_t entry) {
  const auto& counts = more.OmittedOfEntries;
  const auto at = std::lower_bound(counts.begin(), counts.end(), entry,
                                   [](const checks::EntryCount& count, uint64_t wanted) { return count.Entry < wanted; });
  return at != counts.end() && at->Entry == entry ? at->Count : 0;
}

}  // namespace

void WriteBrokenText(std::string_view text, std::string_view indent) {
  std::vector<std::string> lines;
  AddBrokenText(lines, text, indent);
  ShowLines(lines);
}

// The break stops the checks of a large archive as it stops the listing; the
// next console operation takes it.
Findings RunChecks(const zipdir::Archive& archive, const RunOptions& options) {
  return RunChecksAfter(archive, zipdir::StatusOk, options);
}

checks::CheckSettings CheckSettingsOf(const RunOptions& options) {
  checks::CheckSettings settings = options.Checks;
  settings.Pypi = options.PypiRules;
  return settings;
}

Findings CheckOpenedOrNot(const zipdir::Archive& archive, zipdir::ZipStatus status, checks::CheckWatcher watcher,
                          const checks::CheckSettings& settings) {
  if (status == zipdir::StatusOk) return checks::CheckArchive(archive, watcher, settings);
  if (checks::EndRecordMissing(archive, status)) return checks::CheckUnopenedArchive(archive, watcher, settings);
  return {};
}

Findings RunChecksAfter(const zipdir::Archive& archive, zipdir::ZipStatus status, const RunOptions& options) {
  const checks::CheckWatcher watcher{[](void*) { return !console::BreakIsPending(); }, nullptr};
  checks::CheckSettings settings = CheckSettingsOf(options);
  settings.CountOmittedPerEntry = options.Program == Viewer::Detail;
  return CheckOpenedOrNot(archive, status, watcher, settings);
}

bool ChecksMayFail(int status) {
  return status == zipdir::StatusOk || status == zipdir::StatusBadSignature || status == zipdir::StatusShortRecord;
}

int StatusAfterChecks(int status, bool checked, const Findings& findings, checks::Severity failOn) {
  return checked && ChecksMayFail(status) && JudgeFindings(findings, failOn).Failing > 0 ? CheckErrorStatus : status;
}

CheckVerdict JudgeFindings(const Findings& findings, checks::Severity failOn) {
  CheckVerdict verdict;
  verdict.Counts = checks::CountFindings(findings);
  verdict.FailOn = failOn;
  verdict.Failing = checks::FailingCount(verdict.Counts, failOn);
  return verdict;
}

std::string FailedChecksMessage(Viewer viewer, const CheckVerdict& verdict) {
  const checks::FindingCounts& counts = verdict.Counts;
  std::vector<std::string> parts;
  if (counts.Errors > 0) parts.push_back(Plural(counts.Errors, "error", "errors"));
  if (verdict.FailOn != checks::Severity::Error && counts.Warnings > 0) {
    parts.push_back(Plural(counts.Warnings, "warning", "warnings"));
  }
  if (verdict.FailOn == checks::Severity::Info && counts.Infos > 0) {
    parts.push_back(Plural(counts.Infos, "info finding", "info findings"));
  }
  std::string found;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) found += i + 1 == parts.size() ? " and " : ", ";
    found += parts[i];
  }
  constexpr PerViewer<std::string_view> Start{"The checks found ", "End of demo.. the checks found "};
  return std::string(Start.For(viewer)) + found;
}

std::vector<std::string> AllFindingsLines(const Findings& findings) {
  std::vector<const checks::Finding*> shown;
  for (const checks::Finding& finding : findings) shown.push_back(&finding);
  return ShownLines(shown, "Check: ");
}

void ShowAllFindings(const Findings& findings) { ShowLines(AllFindingsLines(findings)); }

// The archive's own findings, and those of entries that have no screen of
// their own (listed says which have one); of those past a cap, the ones that
// name no entry. Then the counts of the entries' findings, which their
// screens show.
void ShowArchiveFindings(const Findings& findings, const std::vector<bool>* listed) {
  std::vector<checks::Finding> omitted;
  omitted.reserve(findings.size());
  std::vector<const checks::Finding*> shown;
  checks::FindingCounts all;
  for (const checks::Finding& finding : findings) {
    checks::CountFinding(all, finding);
    if (finding.Omitted == 0) {
      if (!OnAnEntryScreen(finding, listed)) shown.push_back(&finding);
    } else if (finding.OmittedOfArchive > 0) {
      shown.push_back(&omitted.emplace_back(OmittedOn(finding, 0, finding.OmittedOfArchive)));
    }
  }
  std::vector<std::string> lines = ShownLines(shown, " Check of the archive: ");
  checks::FindingCounts ofArchive;
  for (const checks::Finding* finding : shown) checks::CountFinding(ofArchive, *finding);
  const checks::FindingCounts ofEntries{all.Errors - ofArchive.Errors, all.Warnings - ofArchive.Warnings,
                                        all.Infos - ofArchive.Infos};
  if (ofEntries.Errors + ofEntries.Warnings + ofEntries.Infos > 0) {
    AddHeading(lines, " Findings of entries: " + CountsText(ofEntries) + ", each on its entry's screen");
  }
  ShowLines(lines);
}

// The entry's findings, and of those past a cap, as many as concern it.
void ShowEntryFindings(const Findings& findings, uint64_t entry) {
  std::vector<checks::Finding> omitted;
  omitted.reserve(findings.size());
  std::vector<const checks::Finding*> shown;
  for (const checks::Finding& finding : findings) {
    if (finding.Omitted == 0) {
      if (checks::ConcernsEntry(finding, entry)) shown.push_back(&finding);
    } else if (const uint64_t count = OmittedOfEntry(finding, entry); count > 0) {
      shown.push_back(&omitted.emplace_back(OmittedOn(finding, entry, count)));
    }
  }
  ShowLines(ShownLines(shown, " Check of this entry: "));
}

}  // namespace frame
