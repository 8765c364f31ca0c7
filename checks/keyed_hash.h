// A multiply-mix hash of names under a key drawn once per run: the duplicate
// checks keep 64-bit hashes instead of names, and a key no archive can know
// keeps a hostile one from making its names collide on purpose. Equal hashes
// are only a hint: the checks read both names again before they report.
#pragma once

#include <cstdint>
#include <string_view>

namespace checks {

uint64_t KeyedHash(std::string_view bytes);

}  // namespace checks
