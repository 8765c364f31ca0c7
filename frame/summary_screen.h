// The archive summary screen: the archive's name and every field of the end record.
#pragma once

#include <cstdint>
#include <string_view>

#include "zipdir/archive.h"

namespace frame {

// Where an archive lies, beyond its name: read over TLS without verifying
// certificates (--insecure), and where its data begins in the archive that
// holds it, for a member read in place (-1: none).
struct SummaryPlace {
  bool Insecure = false;
  int64_t OuterPosition = -1;
};

// Draws the summary of the opened archive, under the name it was opened by.
// The detail viewer follows it with its comment offer when the end record
// declares a comment.
void ShowSummary(std::string_view archiveName, const zipdir::Archive& archive, const SummaryPlace& place = {});

}  // namespace frame
