// --check on the screens: the findings of the checks (checks/), run once per
// archive after it is opened, and the exit status they give a run that
// would succeed. The listing viewer lists them all after its closing rule;
// the detail viewer shows the archive's own on the summary screen and an
// entry's on that entry's screen.
//
// A finding takes a line that names its severity, its check, its entries and
// its byte ranges, then its sentence, indented and broken at the 79th column:
//
//  error   overlap: entries 2 and 3; bytes 0-159 and 40-199
//    Entry 3's local header at 40 lies inside entry 2's span, which ends at
//    160.
#pragma once

#include <sysexits.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "checks/archive_checks.h"
#include "checks/check_watch.h"
#include "checks/findings.h"
#include "frame/run_options.h"
#include "zipdir/archive.h"
#include "zipdir/zip_status.h"

namespace frame {

// EX_DATAERR: a run that would end with success found an error.
inline constexpr int CheckErrorStatus = EX_DATAERR;

using Findings = std::vector<checks::Finding>;

// Runs the checks on the opened archive; the break stops them as it stops
// the listing.
Findings RunChecks(const zipdir::Archive& archive, checks::CheckRules rules = {});

// The rules the checks of options apply beside them (--check=pypi).
checks::CheckRules RulesOf(const RunOptions& options);

// The checks of --check after OpenArchive gave status: those of the opened
// archive, those of one whose end record is missing (the walk of its local
// headers), or none when the file could not be read that far. The break
// stops them.
Findings RunChecksAfter(const zipdir::Archive& archive, zipdir::ZipStatus status, checks::CheckRules rules);
Findings CheckOpenedOrNot(const zipdir::Archive& archive, zipdir::ZipStatus status, checks::CheckWatcher watcher,
                          checks::CheckRules rules);

// The exit status of a run that ends with status after the checks (when
// checked) found findings: EX_DATAERR in place of success, or of the
// missing end record, when one is an error.
int StatusAfterChecks(int status, bool checked, const Findings& findings);

// Whether a finding of severity error was made.
bool CheckFoundError(const Findings& findings);

// text broken at blanks, each line after indent, so that no line passes
// column 79; each line ended.
void WriteBrokenText(std::string_view text, std::string_view indent = {});

// The listing viewer's report: the counts, then every finding.
void ShowAllFindings(const Findings& findings);
// The detail viewer's: the counts and the findings that concern no entry;
// and those that concern entry (1-based).
void ShowArchiveFindings(const Findings& findings);
void ShowEntryFindings(const Findings& findings, uint64_t entry);

}  // namespace frame
