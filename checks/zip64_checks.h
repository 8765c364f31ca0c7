// A Zip64 end record against the classic one: with a locator right before
// the classic end record, readers that follow the Zip64 record and readers
// that don't must see one directory.
#pragma once

#include "checks/check_state.h"

namespace checks {

void CheckZip64Records(CheckState& state);

}  // namespace checks
