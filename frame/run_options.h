// What a run is asked to do, as the command line says it (frame/command_line.h):
// one value, built once at start-up and passed down to every part of the run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "frame/name_pattern.h"
#include "checks/archive_checks.h"
#include "checks/registry.h"
#include "frame/viewer.h"

namespace frame {

// The most bytes an archive name holds, typed or named.
inline constexpr std::size_t ArchiveNameCapacity = 255;

struct RunOptions {
  Viewer Program = Viewer::Detail;
  // The archives named on the command line and in --files-from lists, in the
  // order named; none when the name is to be typed at the prompt.
  std::vector<std::string> Archives;
  bool Check = false;  // --check: the checks of each archive's structure
  bool Json = false;   // --json: JSON Lines on standard output, no console
  // --jobs N: the threads that read the archives of a --json run; 0 for one
  // per core.
  unsigned Jobs = 0;

  // Archives where they are: on a server, and inside other archives.
  bool Insecure = false;  // --insecure: TLS certificates not verified, and the run says so
  // --connect-timeout and --stall-timeout, or MARLUNE_CONNECT_TIMEOUT and
  // MARLUNE_STALL_TIMEOUT, in seconds: the connection (TLS included), and
  // the longest wait for a byte.
  long ConnectTimeoutMilliseconds = 10'000;
  long StallSeconds = 30;
  bool Recurse = false;  // --recurse, with --check: the stored members that are archives too

  // The listing for today and the entries a user names: --list with its
  // --no-heading and --utc, --no-pause, --include and --exclude, --totals.
  bool List = false;       // --list (velnor): a row per entry, the whole name last, no console
  bool NoHeading = false;  // --no-heading: the rows without heading, rules or default totals
  bool Utc = false;        // --utc: the UTC time of an extra block in place of the DOS stamp
  bool NoPause = false;    // --no-pause: the screens without a pause or a key read
  bool Totals = false;     // --totals: the count, sizes and ratio of the entries listed
  std::vector<NamePattern> Includes;  // --include: an entry is listed when it matches one (or none is given) ...
  std::vector<NamePattern> Excludes;  // --exclude: ... and none of these

  // --ignore ID (repeatable) and --fail-on error|warning|info: the checks of
  // --check left out, and the lowest severity of a finding that makes a run
  // that would succeed end with 65.
  checks::CheckSettings Checks{};
  checks::Severity FailOn = checks::Severity::Error;

  // --walk: the entries as a streaming reader sees them, from their local
  // headers, front to back.
  bool Walk = false;
  // --check=pypi: the rules of PyPI's upload check beside the checks, each
  // rule an archive breaks an error finding, then PyPI's verdict.
  bool PypiRules = false;
};

// The most bytes a URL holds, named on the command line or in a list: a
// signed URL of a storage service runs past the 255 of an archive name.
inline constexpr std::size_t UrlNameCapacity = 8192;

// Whether a run of options reads no key: its standard input is free.
bool ReadsNoKey(const RunOptions& options);
// Whether the listing ends with its totals: --totals, or --list with its
// heading.
bool ShowsTotals(const RunOptions& options);

// The threads a --json run of options uses: --jobs, or one per core the
// process may run on; never more than the archives named, never fewer than 1.
unsigned JobsFor(const RunOptions& options);

}  // namespace frame
