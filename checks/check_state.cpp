/*
 * Collects findings under a cap per check and builds the text pieces their messages use. A finding
 * is either kept, with its check's Kept count raised, or only counted in Dropped, from which one
 * closing finding per check is made later; ignored checks do neither.
 */
#include "checks/check_state.h"

#include <utility>

#include "checks/name_text.h"

namespace checks {

namespace {

// Counts a finding past the cap, and, where asked, the entries it names.
template <typename Entries>
void CountDropped(CheckState& state, std::size_t slot, const Entries& entries) {
  // A finding that names two entries raises this by one but adds both entries to the list below.
  ++state.Dropped[slot];
  if (!state.Settings.CountOmittedPerEntry) return;
  if (entries.size() == 0) ++state.DroppedOfArchive[slot];
  for (const uint64_t entry : entries) state.DroppedEntries[slot].push_back(static_cast<uint32_t>(entry));
}

}  // namespace

// Lets a caller skip building a message that would be dropped. A false answer has already counted
// the finding, so calling AddFinding as well would count it twice.
bool RoomForFinding(CheckState& state, CheckId check, std::initializer_list<uint64_t> entries) {
  const auto slot = static_cast<std::size_t>(check);
  if (state.Settings.Ignored[slot]) return false;
  if (state.Kept[slot] < FindingsKeptPerCheck) return true;
  CountDropped(state, slot, entries);
  return false;
}

// Unlike RoomForFinding this counts nothing.
bool FindingRoomLeft(const CheckState& state, CheckId check) {
  const auto slot = static_cast<std::size_t>(check);
  return !state.Settings.Ignored[slot] && state.Kept[slot] < FindingsKeptPerCheck;
}

void CountPastCap(CheckState& state, CheckId check, uint64_t count) {
  const auto slot = static_cast<std::size_t>(check);
  if (state.Settings.Ignored[slot]) return;
  state.Dropped[slot] += count;
  // The entries aren't known here, so the whole count goes to the archive.
  if (state.Settings.CountOmittedPerEntry) state.DroppedOfArchive[slot] += count;
}

void AddFinding(CheckState& state, CheckId check, std::vector<uint64_t> entries, std::vector<ByteRange> ranges,
                std::string message, std::optional<Severity> level) {
  const auto slot = static_cast<std::size_t>(check);
  if (state.Settings.Ignored[slot]) return;
  // Tested again for callers that didn't ask for room first.
  if (state.Kept[slot] >= FindingsKeptPerCheck) {
    CountDropped(state, slot, entries);
    return;
  }
  ++state.Kept[slot];
  Finding& finding = state.Findings.emplace_back();
  finding.Check = check;
  finding.Level = level.value_or(CheckSeverity(check));
  finding.Entries = std::move(entries);
  finding.Ranges = std::move(ranges);
  finding.Message = std::move(message);
}

std::string EntryText(CheckState& state, const EntryCheckRecord& record) {
  zipdir::CentralEntry central;
  std::string text = "entry " + Decimal(record.Index + 1ULL);
  // The record keeps only the header's position, so the name is read again. This may refill the
  // central window and end views taken from it earlier; if the read yields no header, the number
  // stands alone.
  if (ReadCentralEntry(state.Central, static_cast<int64_t>(record.CentralPosition),
                       state.Opened.Location.BytesBeforeArchive, central)) {
    text += " " + NameText(central.ShownName());
  }
  return text;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Three parts give "a, b and c", two give "a and b".
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

std::string Decimal(uint64_t value) { return std::to_string(value); }

std::string Hex32(uint32_t value) {
  constexpr char Digits[] = "0123456789ABCDEF";
  std::string text(8, '0');
  // Fills from the right, so leading zeros stay: 0x1A2B becomes 00001A2B.
  for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = Digits[value & 0xF];
  return text;
}

}  // namespace checks
