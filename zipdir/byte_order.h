// The byte order of the ZIP format: every number in an archive is
// little-endian and unsigned. Read byte by byte, so that the host's own order
// and alignment never matter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zipdir {

inline uint16_t Le16At(const uint8_t* bytes, std::size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline uint32_t Le32At(const uint8_t* bytes, std::size_t offset) {
  return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<uint32_t>(bytes[offset + 2]) << 16) | (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

inline uint64_t Le64At(const uint8_t* bytes, std::size_t offset) {
  return static_cast<uint64_t>(Le32At(bytes, offset)) | (static_cast<uint64_t>(Le32At(bytes, offset + 4)) << 32);
}

// The bytes of a text read from an archive, as the numbers above read them.
inline const uint8_t* BytesOf(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

}  // namespace zipdir
