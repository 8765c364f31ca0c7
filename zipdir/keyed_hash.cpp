#include "zipdir/keyed_hash.h"

#include <cstring>
#include <random>

namespace zipdir {

namespace {

struct HashKey {
  uint64_t K0;
  uint64_t K1;
};

const HashKey& RunKey() {
  static const HashKey key = [] {
    std::random_device device;
    HashKey drawn{};
    drawn.K0 = (static_cast<uint64_t>(device()) << 32) | device();
    drawn.K1 = (static_cast<uint64_t>(device()) << 32) | device();
    return drawn;
  }();
  return key;
}

constexpr uint64_t Rotate(uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

struct SipState {
  uint64_t V0, V1, V2, V3;
};

void SipRound(SipState& s) {
  s.V0 += s.V1; s.V1 = Rotate(s.V1, 13); s.V1 ^= s.V0; s.V0 = Rotate(s.V0, 32);
  s.V2 += s.V3; s.V3 = Rotate(s.V3, 16); s.V3 ^= s.V2;
  s.V0 += s.V3; s.V3 = Rotate(s.V3, 21); s.V3 ^= s.V0;
  s.V2 += s.V1; s.V1 = Rotate(s.V1, 17); s.V1 ^= s.V2; s.V2 = Rotate(s.V2, 32);
}

void Absorb(SipState& s, uint64_t word) {
  s.V3 ^= word;
  SipRound(s);
  SipRound(s);
  s.V0 ^= word;
}

uint64_t LittleWord(const unsigned char* bytes, std::size_t count) {
  uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) word |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return word;
}

}  // namespace

uint64_t KeyedHash(std::string_view bytes) {
  const HashKey& key = RunKey();
  SipState s{key.K0 ^ 0x736f6d6570736575ULL, key.K1 ^ 0x646f72616e646f6dULL, key.K0 ^ 0x6c7967656e657261ULL,
             key.K1 ^ 0x7465646279746573ULL};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t at = 0; at < whole; at += 8) Absorb(s, LittleWord(data + at, 8));
  Absorb(s, LittleWord(data + whole, bytes.size() - whole) | (static_cast<uint64_t>(bytes.size() & 0xFF) << 56));
  s.V2 ^= 0xFF;
  for (int round = 0; round < 4; ++round) SipRound(s);
  return s.V0 ^ s.V1 ^ s.V2 ^ s.V3;
}

}  // namespace zipdir
