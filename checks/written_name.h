// A name as an extractor writes it: decoded as the screens decode it (UTF-8
// where it is marked or plainly is, else code page 437) and cut at its first
// NUL byte, as the C library's calls that create files cut it. Two entries
// whose names are written alike land on one file.
#pragma once

#include <string>
#include <string_view>

#include "zipdir/records.h"

namespace checks {

// Whether the entry's name shows as UTF-8: a taken Unicode Path block, flag
// bit 11, or a name from a Unix host whose bytes are UTF-8.
bool NameShowsAsUtf8(const zipdir::CentralEntry& central);

// The name the entry's file is written under, in UTF-8 where it decodes.
std::string WrittenName(const zipdir::CentralEntry& central);

// The same for a name's bytes and its encoding.
std::string WrittenName(std::string_view name, bool utf8);

// The name as it is written, in scratch where it is not the shown name
// itself: most names (ASCII or UTF-8, without NUL) are, and cost no copy.
std::string_view WrittenName(const zipdir::CentralEntry& central, std::string& scratch);

}  // namespace checks
