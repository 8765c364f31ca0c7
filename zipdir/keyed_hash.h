// SipHash-2-4 of names under a key drawn once per run: the duplicate checks
// keep 64-bit hashes instead of names, and a key no archive can know keeps a
// hostile one from making its names collide on purpose.
#pragma once

#include <cstdint>
#include <string_view>

namespace zipdir {

uint64_t KeyedHash(std::string_view bytes);

}  // namespace zipdir
