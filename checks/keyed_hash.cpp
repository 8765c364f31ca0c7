#include "checks/keyed_hash.h"

#include <random>

namespace checks {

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

// The two halves of the 128-bit product, folded into one word.
uint64_t Mix(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

uint64_t LittleWord(const unsigned char* bytes, std::size_t count) {
  uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) word |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return word;
}

constexpr uint64_t Odd0 = 0xa0761d6478bd642fULL;
constexpr uint64_t Odd1 = 0xe7037ed1a0b428dbULL;
constexpr uint64_t Odd2 = 0x8ebc6af09c88c6e3ULL;

}  // namespace

// Each 8-byte word is mixed with the key and the state so far; the last,
// partial word carries the length, so names that differ only by trailing
// zero bytes still differ.
uint64_t KeyedHash(std::string_view bytes) {
  const HashKey& key = RunKey();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() / 8 * 8;
  uint64_t state = key.K0 ^ Odd0;
  for (std::size_t at = 0; at < whole; at += 8) state = Mix(LittleWord(data + at, 8) ^ key.K1, state ^ Odd1);
  const uint64_t last =
      LittleWord(data + whole, bytes.size() - whole) | (static_cast<uint64_t>(bytes.size() & 0xFF) << 56);
  state = Mix(last ^ key.K1 ^ Odd2, state ^ Odd1);
  return Mix(state ^ key.K0, (bytes.size() ^ key.K1) | 1);
}

}  // namespace checks
