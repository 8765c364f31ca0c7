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
#include <string>
#include <string_view>
#include <vector>

#include "checks/archive_checks.h"
#include "checks/check_watch.h"
#include "checks/findings.h"
#include "frame/run_options.h"
#include "frame/viewer.h"
#include "zipdir/archive.h"
#include "zipdir/zip_status.h"

namespace frame {

// EX_DATAERR: a run that would end with success found an error (or, with
// --fail-on, a finding of the severity it names).
inline constexpr int CheckErrorStatus = EX_DATAERR;

using Findings = std::vector<checks::Finding>;

// Runs the checks on the opened archive, as options ask (--ignore,
// --check=pypi, and on the detail viewer's screens the findings past the cap
// counted per entry); the break stops them as it stops the listing.
Findings RunChecks(const zipdir::Archive& archive, const RunOptions& options);

// What the checks of options ask beyond running them: --ignore and
// --check=pypi.
checks::CheckSettings CheckSettingsOf(const RunOptions& options);

// The checks of --check after OpenArchive gave status: those of the opened
// archive, those of one whose end record is missing (the walk of its local
// headers), or none when the file could not be read that far. The break
// stops them.
Findings RunChecksAfter(const zipdir::Archive& archive, zipdir::ZipStatus status, const RunOptions& options);
Findings CheckOpenedOrNot(const zipdir::Archive& archive, zipdir::ZipStatus status, checks::CheckWatcher watcher,
                          const checks::CheckSettings& settings);

// The exit status of a run that ends with status after the checks (when
// checked) found findings: EX_DATAERR in place of success, or of the
// missing end record, when one is an error (or of the severity failOn
// names).
int StatusAfterChecks(int status, bool checked, const Findings& findings, checks::Severity failOn);
// Whether a run that ends with status is one the checks may fail: success,
// and the end record missing or cut short (status 1 or 2).
bool ChecksMayFail(int status);

// What the findings make of the end of a run that would succeed.
struct CheckVerdict {
  checks::FindingCounts Counts;
  checks::Severity FailOn = checks::Severity::Error;
  uint64_t Failing = 0;  // the findings of FailOn or graver: the run ends with 65 when there is one
};
CheckVerdict JudgeFindings(const Findings& findings, checks::Severity failOn);

// The line that ends such a run in place of the message of success, where
// the verdict fails it: "End of demo.. the checks found 3 errors" (the
// listing viewer, and --json), "The checks found 3 errors" (the detail
// viewer); with --fail-on warning, "... 1 error and 2 warnings".
std::string FailedChecksMessage(Viewer viewer, const CheckVerdict& verdict);

// text broken at blanks, each line after indent, so that no line passes
// column 79; each line ended.
void WriteBrokenText(std::string_view text, std::string_view indent = {});

// The listing viewer's report: the counts, then every finding; as lines
// without their line ends, for output outside the screens.
void ShowAllFindings(const Findings& findings);
std::vector<std::string> AllFindingsLines(const Findings& findings);
// The detail viewer's: the counts and the findings that concern no entry,
// or only entries not listed (listed[entry] false; every entry is listed
// without listed), which no screen shows; and those that concern entry
// (1-based).
void ShowArchiveFindings(const Findings& findings, const std::vector<bool>* listed = nullptr);
void ShowEntryFindings(const Findings& findings, uint64_t entry);

}  // namespace frame
