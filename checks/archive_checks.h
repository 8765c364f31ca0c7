// --check: what a careful reader sees wrong with an archive before anyone
// extracts it. The checks run over what the opening found (the end records,
// the directory's start, the data before the archive) and read the directory,
// the local headers and the bytes between them again through windows of
// their own, by the source's counted reads; the archive they are given is
// const, its walk's cursor and read-ahead untouched, so the checks may run
// beside the walk on another thread.
#pragma once

#include <array>
#include <vector>

#include "checks/check_watch.h"
#include "checks/findings.h"
#include "zipdir/archive.h"
#include "zipdir/zip_status.h"

namespace checks {

// What a run asks of the checks beyond running them.
struct CheckSettings {
  // The checks left out (--ignore): they make no finding, and count none.
  std::array<bool, CheckCount> Ignored{};
  // Whether the finding that stands for those past a check's cap counts,
  // for each entry, how many of them concern it: the detail viewer shows
  // that on the entry's screen. It costs 4 bytes per entry named by a
  // finding past the cap.
  bool CountOmittedPerEntry = false;
  // --check=pypi: the rules of PyPI's upload check beside the checks, each
  // rule an archive breaks an error finding of its own, then PyPI's verdict.
  bool Pypi = false;
};

// The settings of a run that asks for PyPI's rules and nothing else.
inline CheckSettings PypiSettings() {
  CheckSettings settings;
  settings.Pypi = true;
  return settings;
}

// Every check, on an archive OpenArchive accepted: the archive's findings
// first, then those of the entries in directory order, for each entry in
// the order of CheckId. Of each check at most FindingsKeptPerCheck findings
// are kept; one more of that check then says how many are not listed. A
// failed read is the I/O stop under "CheckArchive".
std::vector<Finding> CheckArchive(const zipdir::Archive& archive, CheckWatcher watcher = {},
                                  const CheckSettings& settings = {});

// Whether OpenArchive's status for archive says that the file holds no end
// record: none found, or one cut short by the end of the file.
bool EndRecordMissing(const zipdir::Archive& archive, zipdir::ZipStatus status);

// The checks of an archive whose end record is missing: end-record-missing,
// which says where the walk of its local headers ended (none when the file
// holds no local header). A failed read is the I/O stop under "CheckArchive".
std::vector<Finding> CheckUnopenedArchive(const zipdir::Archive& archive, CheckWatcher watcher = {},
                                          const CheckSettings& settings = {});

// PyPI's verdict among findings of --check=pypi: true (accepted) when no
// rule of its upload check is broken.
bool PypiAccepts(const std::vector<Finding>& findings);

}  // namespace checks
