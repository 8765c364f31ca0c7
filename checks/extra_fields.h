// The blocks of one header's extra field, walked as readers walk them: a
// block whose length runs past the field, or a field that ends in 1 to 3
// bytes that hold no block header (readers cut or reject such a field each
// their own way); one id of a block that readers interpret twice (readers
// take different copies); and a
// local header hidden in a local extra field, which a reader that scans for
// signatures lists as an entry of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "checks/check_state.h"

namespace checks {

// Where an extra field stands and whose it is, for the findings.
struct ExtraFieldPlace {
  uint64_t Number = 0;   // the entry, from 1
  uint64_t Start = 0;    // where the field's first byte stands
  bool Local = false;    // a local header's field, else a central one's
  std::string Entry;     // "entry 2 \"name\"", as the sentences name it
};

// extra-malformed and extra-duplicate. The zero bytes that old Android
// alignment leaves at the end of a local extra field are padding, not
// blocks; a second Zip64 block is zip64-mismatch's.
void CheckExtraField(CheckState& state, std::string_view field, const ExtraFieldPlace& place);

// orphan-local for a local header signature in a local extra field that a
// plausible header follows.
void CheckHiddenLocalHeader(CheckState& state, std::string_view field, const ExtraFieldPlace& place);

}  // namespace checks
