/*
 * Decides which entries are listed by decoding the name of the entry the archive read last and
 * matching it against the patterns, so the record passed in must come from that same read.
 */
#include "frame/entry_selection.h"

#include "console/outside_text.h"
#include "zipdir/central_directory.h"

namespace frame {

namespace {

bool MatchesAny(const std::vector<NamePattern>& patterns, std::u32string_view name) {
  for (const NamePattern& pattern : patterns) {
    if (MatchesPattern(pattern, name)) return true;
  }
  return false;
}

}  // namespace

bool SelectsEveryEntry(const RunOptions& options) { return options.Includes.empty() && options.Excludes.empty(); }

bool IsSelected(const RunOptions& options, const zipdir::EntryRecord& entry, const zipdir::Archive& archive) {
  if (SelectsEveryEntry(options)) return true;
  // The characters of each name in one buffer a thread, kept from entry to
  // entry.
  thread_local std::u32string name;
  name.clear();
  console::AppendShownCharacters(name, archive.LastEntry().ShownName(), console::EncodingByMark(entry.NameIsUtf8));
  // An exclude wins over an include: a name that matches both is not listed.
  return (options.Includes.empty() || MatchesAny(options.Includes, name)) && !MatchesAny(options.Excludes, name);
}

void AppendShownName(std::string& shown, const zipdir::EntryRecord& entry, const zipdir::Archive& archive) {
  console::AppendShownText(shown, archive.LastEntry().ShownName(), console::EncodingByMark(entry.NameIsUtf8));
}

std::vector<bool> SelectedEntries(zipdir::Archive& archive, const RunOptions& options) {
  const int64_t cursor = archive.NextEntryPos;
  std::vector<bool> selected(1, false);
  zipdir::EntryRecord entry;
  for (uint64_t index = 1; index <= archive.Directory.Entries; ++index) {
    // Stopping here leaves the result short: if entry 3 of 5 cannot be read, its size is 3, so an
    // index must be compared with the size before use.
    if (zipdir::ReadNextEntry(archive, entry) != zipdir::StatusOk) break;
    selected.push_back(IsSelected(options, entry, archive));
  }
  archive.NextEntryPos = cursor;
  return selected;
}

}  // namespace frame
