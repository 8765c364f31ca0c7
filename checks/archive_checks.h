// --check: what a careful reader sees wrong with an archive before anyone
// extracts it. The checks run over what the opening found (the end records,
// the directory's start, the data before the archive) and read the directory,
// the local headers and the bytes between them again through windows of
// their own, by the source's counted reads; the archive they are given is
// const, its walk's cursor and read-ahead untouched, so the checks may run
// beside the walk on another thread.
#pragma once

#include <vector>

#include "checks/check_watch.h"
#include "checks/findings.h"
#include "zipdir/archive.h"
#include "zipdir/zip_status.h"

namespace checks {

// The rules beside the checks: with Pypi, those of PyPI's upload check
// (--check=pypi), each rule an archive breaks an error finding of its own,
// then PyPI's verdict.
struct CheckRules {
  bool Pypi = false;
};

// Every check, on an archive OpenArchive accepted: the archive's findings
// first, then those of the entries in directory order, for each entry in
// the order of CheckId. Of each check at most FindingsKeptPerCheck findings
// are kept; one more of that check then says how many are not listed. A
// failed read is the I/O stop under "CheckArchive".
std::vector<Finding> CheckArchive(const zipdir::Archive& archive, CheckWatcher watcher = {}, CheckRules rules = {});

// Whether OpenArchive's status for archive says that the file holds no end
// record: none found, or one cut short by the end of the file.
bool EndRecordMissing(const zipdir::Archive& archive, zipdir::ZipStatus status);

// The checks of an archive whose end record is missing: end-record-missing,
// which says where the walk of its local headers ended (none when the file
// holds no local header). A failed read is the I/O stop under "CheckArchive".
std::vector<Finding> CheckUnopenedArchive(const zipdir::Archive& archive, CheckWatcher watcher = {},
                                          CheckRules rules = {});

// PyPI's verdict among findings of --check=pypi: true (accepted) when no
// rule of its upload check is broken.
bool PypiAccepts(const std::vector<Finding>& findings);

}  // namespace checks
