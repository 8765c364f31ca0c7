// The search of a block of uncovered bytes for the two signatures that
// matter there, a local header's (PK\3\4) and an end record's (PK\5\6),
// sixteen positions at a time: a block that holds neither costs a few vector
// compares per 16 bytes, and a flood of local header signatures past the cap
// of their findings is counted, not visited one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace checks {

namespace signature_lanes {

using Lanes = uint8_t __attribute__((vector_size(16)));
using Mask = int8_t __attribute__((vector_size(16)));

inline Lanes Load(const char* bytes) {
  Lanes lanes;
  std::memcpy(&lanes, bytes, sizeof lanes);
  return lanes;
}

// Calls visit(offset) for each lane of mask that is set; lane k is base + k.
template <typename Visit>
void ForEachLane(Mask mask, std::size_t base, Visit visit) {
  uint64_t words[2];
  std::memcpy(words, &mask, sizeof words);
  for (std::size_t half = 0; half < 2; ++half) {
    uint64_t word = words[half];
    while (word != 0) {
      // A set lane has all 8 of its bits set: its lowest names it.
      const auto lane = static_cast<std::size_t>(__builtin_ctzll(word)) / 8;
      visit(base + half * 8 + lane);
      word &= ~(uint64_t{0xFF} << (8 * lane));
    }
  }
}

inline uint64_t LanesSet(Mask mask) {
  uint64_t words[2];
  std::memcpy(words, &mask, sizeof words);
  return static_cast<uint64_t>(__builtin_popcountll(words[0]) + __builtin_popcountll(words[1])) / 8;
}

inline bool AnySet(Mask mask) {
  uint64_t words[2];
  std::memcpy(words, &mask, sizeof words);
  return (words[0] | words[1]) != 0;
}

}  // namespace signature_lanes

// For each offset below count at which bytes (count + 3 of them at least)
// hold PK\3\4, onLocal(offset), and for PK\5\6, onEnd(offset); where
// countLocals() says so, the local header signatures of the rest of a run of
// 16 positions are counted in place of visited. Returns how many were
// counted.
template <typename CountLocals, typename OnLocal, typename OnEnd>
uint64_t FindSignatures(std::string_view bytes, std::size_t count, CountLocals countLocals, OnLocal onLocal,
                        OnEnd onEnd) {
  using namespace signature_lanes;
  uint64_t counted = 0;
  std::size_t base = 0;
  for (; base + 16 <= count && base + 16 + 3 <= bytes.size(); base += 16) {
    const char* at = bytes.data() + base;
    const Lanes first = Load(at);
    const Lanes second = Load(at + 1);
    const Mask pk = (first == 'P') & (second == 'K');
    if (!AnySet(pk)) continue;
    const Lanes third = Load(at + 2);
    const Lanes fourth = Load(at + 3);
    const Mask local = pk & (third == 3) & (fourth == 4);
    const Mask end = pk & (third == 5) & (fourth == 6);
    if (AnySet(local)) {
      if (countLocals()) {
        counted += LanesSet(local);
      } else {
        ForEachLane(local, base, onLocal);
      }
    }
    if (AnySet(end)) ForEachLane(end, base, onEnd);
  }
  for (; base < count && base + 4 <= bytes.size(); ++base) {
    if (bytes[base] != 'P' || bytes[base + 1] != 'K') continue;
    if (bytes[base + 2] == 3 && bytes[base + 3] == 4) onLocal(base);
    if (bytes[base + 2] == 5 && bytes[base + 3] == 6) onEnd(base);
  }
  return counted;
}

}  // namespace checks
