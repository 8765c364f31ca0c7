// The archive summary screen: the archive's name and every field of the end record.
#pragma once

#include <string_view>

#include "zipdir/archive.h"

namespace frame {

// Draws the summary of the opened archive, under the name it was opened by.
// The detail viewer follows it with its comment offer when the end record
// declares a comment.
void ShowSummary(std::string_view archiveName, const zipdir::Archive& archive);

}  // namespace frame
