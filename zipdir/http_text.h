// The ASCII text of HTTP: header names and tokens compared without regard
// to case, and values trimmed of the spaces and tabs around them.
#pragma once

#include <string_view>

namespace zipdir {

bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);

// text without the spaces, tabs, CRs and LFs at its ends.
std::string_view TrimmedSpaces(std::string_view text);

}  // namespace zipdir
