// The vector search of uncovered bytes against a plain one, byte by byte:
// signatures at every lane, across runs of 16, in the tail, side by side,
// and a flood counted in place of visited.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "checks/signature_search.h"

namespace {

// Offsets at which signatures start, in the order they were found; the tests compare them as they
// are, so order counts.
struct Hits {
  std::vector<std::size_t> Locals;
  std::vector<std::size_t> Ends;
};

// The reference result. count limits the positions where a signature may start, not the bytes
// read: one that starts at count - 1 still reaches 3 bytes further, as long as the string holds
// them.
Hits PlainSearch(const std::string& bytes, std::size_t count) {
  Hits hits;
  for (std::size_t at = 0; at < count && at + 4 <= bytes.size(); ++at) {
    if (bytes.compare(at, 4, "PK\3\4") == 0) hits.Locals.push_back(at);
    if (bytes.compare(at, 4, "PK\5\6") == 0) hits.Ends.push_back(at);
  }
  return hits;
}

// The first callback answers false, so no local signature may be counted in place of being
// visited, and the returned count must be 0.
Hits VectorSearch(const std::string& bytes, std::size_t count) {
  Hits hits;
  const uint64_t counted = checks::FindSignatures(
      bytes, count, [] { return false; }, [&](std::size_t at) { hits.Locals.push_back(at); },
      [&](std::size_t at) { hits.Ends.push_back(at); });
  EXPECT_EQ(counted, 0u);
  return hits;
}

TEST(SignatureSearch, FindsWhatAPlainSearchFinds) {
  // The fixed seed makes each run test the same strings, so a failing round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(static_cast<std::size_t>(random() % 200 + 4), '\0');
    // Drawing from the signatures' own bytes gives many partial matches. The index stays within 0
    // to 6 and never picks the literal's closing NUL.
    for (char& byte : bytes) byte = "PK\3\4\5\6x"[random() % 7];
    for (int planted = 0; planted < 5; ++planted) {
      // The last possible value is size - 4, so a planted signature fits and the replacement keeps
      // the length. A later one may overwrite part of an earlier one.
      const std::size_t at = random() % (bytes.size() - 3);
      bytes.replace(at, 4, random() % 2 ? std::string("PK\3\4") : std::string("PK\5\6"));
    }
    const std::size_t count = bytes.size() - 3 - random() % 3;
    SCOPED_TRACE(round);
    const Hits plain = PlainSearch(bytes, count);
    const Hits vector = VectorSearch(bytes, count);
    EXPECT_EQ(vector.Locals, plain.Locals);
    EXPECT_EQ(vector.Ends, plain.Ends);
  }
}

// With the first callback answering true, how many locals are visited and how many counted is left
// open; only their sum is fixed. End signatures must still be visited.
TEST(SignatureSearch, AFloodIsCounted) {
  std::string flood;
  for (int k = 0; k < 1000; ++k) flood += "PK\3\4";
  flood += "PK\5\6";
  // Fills the 4-byte signature up to the 22 bytes of an end record, which starts at 1000 * 4 =
  // 4000.
  flood += std::string(18, '\0');
  std::size_t visitedLocals = 0;
  std::vector<std::size_t> ends;
  const uint64_t counted = checks::FindSignatures(
      flood, flood.size() - 3, [] { return true; }, [&](std::size_t) { ++visitedLocals; },
      [&](std::size_t at) { ends.push_back(at); });
  EXPECT_EQ(counted + visitedLocals, 1000u);
  EXPECT_EQ(ends, std::vector<std::size_t>{4000});
}

}  // namespace
