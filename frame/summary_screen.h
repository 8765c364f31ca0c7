// The archive summary screen: the archive's name and every field of the end record.
#pragma once

namespace frame {

// Draws the summary of EndRec. The detail viewer follows it with its comment
// offer when the end record declares a comment.
void ShowSummary();

}  // namespace frame
