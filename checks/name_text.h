// A name as the findings' sentences quote it: between double quotes, its
// printable characters as they are and every other byte or character as '?',
// so that a sentence may be shown as it is and acts on no terminal.
#pragma once

#include <string>
#include <string_view>

namespace checks {

// "\"a.txt\"": a UTF-8 name keeps its printable characters, any other name
// its printable ASCII.
std::string NameText(std::string_view name);

}  // namespace checks
