// The rules of PyPI's upload check, for --check=pypi: the file read from byte
// 0, record after record, as that check reads a wheel or an sdist, each
// record held to the rules that reject an upload whose ZIP structure a
// streaming reader and a directory reader could read differently. Each rule
// an archive breaks is an error finding (pypi-rule) that names the rule;
// then the verdict, accepted or rejected (pypi-verdict, info).
#pragma once

#include "checks/check_state.h"

namespace checks {

// The pass over the whole file; it needs no opened directory, so it serves
// an archive without an end record too.
void CheckPypiRules(CheckState& state);

}  // namespace checks
