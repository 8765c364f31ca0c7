#include "frame/check_report.h"

#include <algorithm>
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

// The sentence broken at blanks so that no line passes column 79.
void WriteMessage(std::string_view message) {
  const std::size_t room = LineWidth - MessageIndent.size();
  while (!message.empty()) {
    std::size_t cut = message.size();
    if (cut > room) {
      cut = message.rfind(' ', room);
      if (cut == std::string_view::npos || cut == 0) cut = room;
    }
    console::WriteText(MessageIndent);
    console::WriteText(message.substr(0, cut));
    console::WriteLineEnd();
    message.remove_prefix(cut);
    while (!message.empty() && message.front() == ' ') message.remove_prefix(1);
  }
}

// A line of the programs' own text; a long one breaks like a sentence, at a
// blank.
void WriteHeading(std::string_view heading) {
  if (heading.size() <= LineWidth) {
    console::WriteText(heading);
    console::WriteLineEnd();
  } else {
    const std::size_t cut = heading.rfind(' ', LineWidth);
    console::WriteText(heading.substr(0, cut));
    console::WriteLineEnd();
    WriteMessage(heading.substr(cut + 1));
  }
}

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
  WriteHeading(line);
  WriteMessage(finding.Message);
}

void ShowShown(const std::vector<const checks::Finding*>& shown, std::string_view title) {
  console::WriteText(title);
  console::WriteText(CountsText(shown));
  console::WriteLineEnd();
  for (const checks::Finding* finding : shown) WriteFinding(*finding);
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

// The break stops the checks of a large archive as it stops the listing; the
// next console operation takes it.
Findings RunChecks(const zipdir::Archive& archive, const RunOptions& options) {
  const checks::CheckWatcher watcher{[](void*) { return !console::BreakIsPending(); }, nullptr};
  checks::CheckSettings settings = options.Checks;
  settings.CountOmittedPerEntry = options.Program == Viewer::Detail;
  return checks::CheckArchive(archive, watcher, settings);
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

void ShowAllFindings(const Findings& findings) {
  std::vector<const checks::Finding*> shown;
  for (const checks::Finding& finding : findings) shown.push_back(&finding);
  ShowShown(shown, "Check: ");
}

// The archive's own findings; of those past a cap, the ones that name no
// entry. Then the counts of the entries' findings, which their screens show.
void ShowArchiveFindings(const Findings& findings) {
  std::vector<checks::Finding> omitted;
  omitted.reserve(findings.size());
  std::vector<const checks::Finding*> shown;
  checks::FindingCounts all;
  for (const checks::Finding& finding : findings) {
    checks::CountFinding(all, finding);
    if (finding.Omitted == 0) {
      if (finding.Entries.empty()) shown.push_back(&finding);
    } else if (finding.OmittedOfArchive > 0) {
      shown.push_back(&omitted.emplace_back(OmittedOn(finding, 0, finding.OmittedOfArchive)));
    }
  }
  ShowShown(shown, " Check of the archive: ");
  checks::FindingCounts ofArchive;
  for (const checks::Finding* finding : shown) checks::CountFinding(ofArchive, *finding);
  const checks::FindingCounts ofEntries{all.Errors - ofArchive.Errors, all.Warnings - ofArchive.Warnings,
                                        all.Infos - ofArchive.Infos};
  if (ofEntries.Errors + ofEntries.Warnings + ofEntries.Infos > 0) {
    WriteHeading(" Findings of entries: " + CountsText(ofEntries) + ", each on its entry's screen");
  }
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
  ShowShown(shown, " Check of this entry: ");
}

}  // namespace frame
