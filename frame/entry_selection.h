// The entries a run lists (--include, --exclude): those whose whole name, as
// the screens show it, matches an include, or any when none is given, and no
// exclude. The indices stay the directory's, and the checks still read the
// whole archive: only what is listed changes.
#pragma once

#include <string>
#include <vector>

#include "frame/run_options.h"
#include "zipdir/archive.h"
#include "zipdir/records.h"

namespace frame {

// Whether every entry is listed: no pattern was given.
bool SelectsEveryEntry(const RunOptions& options);

// Whether the entry the walk read last (entry, condensed from
// archive.LastEntry()) is listed.
bool IsSelected(const RunOptions& options, const zipdir::EntryRecord& entry, const zipdir::Archive& archive);

// Appends the whole name of the entry the walk read last as the screens show
// it, in UTF-8: nothing in it acts on a terminal.
void AppendShownName(std::string& shown, const zipdir::EntryRecord& entry, const zipdir::Archive& archive);

// Which of the archive's entries, from 1, are listed: a walk of its directory
// before the one that shows it, the walk's cursor put back after. Entries
// past one the walk cannot read are not listed. Index 0 stands for no entry.
std::vector<bool> SelectedEntries(zipdir::Archive& archive, const RunOptions& options);

}  // namespace frame
