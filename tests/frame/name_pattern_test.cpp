// The wildcards of --include and --exclude over names as the screens show
// them, as a table of cases; and the totals' texts at their edges.
#include "frame/name_pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "console/outside_text.h"
#include "frame/listing_totals.h"

namespace {

// The characters name shows as: UTF-8, or code page 437 bytes.
std::u32string Shown(const std::string& name, bool utf8 = true) {
  std::u32string shown;
  console::AppendShownCharacters(shown, name, console::EncodingByMark(utf8));
  return shown;
}

TEST(NamePattern, TableOfCases) {
  const struct {
    const char* Pattern;
    std::string Name;
    bool Matches;
  } cases[] = {
      // "*" takes any run of characters, "/" included, and nothing.
      {"*", "", true},
      {"*", "a/b/c.txt", true},
      {"*.txt", "docs/notes.txt", true},
      {"*.txt", "notes.txt.gz", false},
      {"docs/*", "docs/", true},
      {"docs/*", "docs/sub/deep.txt", true},
      {"docs/*", "doc/notes.txt", false},
      {"*/notes.*", "a/b/notes.txt", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYYcZ", false},
      {"a**c", "abc", true},
      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      // "?" one character, a whole UTF-8 character however many bytes.
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"caf?.txt", "caf\xC3\xA9.txt", true},
      {"???.txt", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", true},
      {"a?c", "a/c", true},
      // Sets, ranges, complements, "]" first, "-" last.
      {"[abc].txt", "b.txt", true},
      {"[abc].txt", "d.txt", false},
      {"[a-c]x", "cx", true},
      {"[a-c]x", "Cx", false},
      {"[!a-c]x", "dx", true},
      {"[!a-c]x", "ax", false},
      {"[^a-c]x", "dx", true},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[a-]", "-", true},
      {"[\xC3\xA9\xC3\xA8]", "\xC3\xA8", true},
      {"[*?]", "?", true},
      {"[*?]", "x", false},
      // An unclosed "[" is itself; "\" makes the next character plain.
      {"[abc", "[abc", true},
      {"[abc", "a", false},
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"a\\?", "a?", true},
      {"a\\?", "ab", false},
      {"[\\]]", "]", true},
      {"trailing\\", "trailing\\", true},
      // By case, and the whole name.
      {"README", "readme", false},
      {"read", "readme", false},
      {"readme", "readme", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frame::MatchesPattern(frame::MakeNamePattern(c.Pattern), Shown(c.Name)), c.Matches)
        << "'" << c.Pattern << "' over '" << c.Name << "'";
  }
}

// A name is matched as the screens show it: a code page 437 name's bytes as
// their glyphs, a control byte as its glyph, a character a terminal obeys as
// U+FFFD.
TEST(NamePattern, NamesAsShown) {
  const struct {
    const char* Pattern;
    std::string Name;
    bool Utf8;
    bool Matches;
  } cases[] = {
      {"caf\xC3\xA9", "caf\x82", false, true},              // code page 437: 0x82 is é
      {"caf?", "caf\x82", false, true},
      {"\xE2\x98\xBA*", "\x01name", false, true},            // byte 1 shows as ☺
      {"a?b", "a\x1b" "b", true, true},                       // ESC as its glyph ←, one character
      {"\xE2\x86\x90*", "\x1b[31m", true, true},
      {"x\xEF\xBF\xBDy", "x\xE2\x80\xAEy", true, true},     // U+202E shows as U+FFFD
      {"a?b", "a\xFF" "b", true, true},                       // a byte of no sequence: its glyph
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frame::MatchesPattern(frame::MakeNamePattern(c.Pattern), Shown(c.Name, c.Utf8)), c.Matches)
        << "'" << c.Pattern << "'";
  }
}

TEST(ListingTotals, TextsAtTheirEdges) {
  const struct {
    uint64_t Entries;
    frame::TotalSize Compressed, Uncompressed;
    const char* Saved;
  } cases[] = {
      {0, 0, 0, "0%"},
      {1, 0, 0, "0%"},
      {1, 0, 100, "100%"},
      {1, 300, 1000, "70%"},
      {1, 3, 8, "63%"},          // 62.5: a true half, away from zero
      {1, 105, 100, "-5%"},
      {1, 1001, 1000, "0%"},     // -0.1 rounds to 0, without its sign
      {1, 1005, 1000, "-1%"},    // -0.5: away from zero
      {2, 1, frame::TotalSize{0xFFFFFFFFFFFFFFFFu} * 2, "100%"},
  };
  for (const auto& c : cases) {
    frame::ListingTotals totals{c.Entries, c.Compressed, c.Uncompressed};
    EXPECT_EQ(frame::SavedText(totals), c.Saved) << frame::TotalText(c.Compressed) << " of "
                                                 << frame::TotalText(c.Uncompressed);
  }
  // A sum past 64 bits keeps every digit.
  EXPECT_EQ(frame::TotalText(frame::TotalSize{0xFFFFFFFFFFFFFFFFu} * 3), "55340232221128654845");
  EXPECT_EQ(frame::TotalText(0), "0");
  EXPECT_EQ(frame::EntriesText(1), "1 entry");
  EXPECT_EQ(frame::EntriesText(0), "0 entries");
  // Sums near 2^122, the most a directory can state, still give a share.
  const frame::TotalSize huge = frame::TotalSize{1} << 121;
  EXPECT_EQ(frame::SavedText(frame::ListingTotals{1, huge / 4, huge}), "75%");
}

}  // namespace
