// Shell wildcard patterns over the names of entries, as --include and
// --exclude give them: "*" matches any run of characters, "/" included (as
// unzip's do: a ZIP name is one string, not a path walked folder by folder);
// "?" one character; "[...]" one character of a set, with ranges ("a-z"), "!"
// or "^" first for its complement and "]" first for itself; "\" makes the
// character after it plain. A "[" without its "]" is a plain "[". Matching is
// by characters, not bytes, and by case. The pattern's characters are those
// it shows as on the screens, as a name's are (console/outside_text.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace frame {

struct PatternToken {
  enum class Kind : uint8_t { Character, AnyCharacter, AnyRun, Set };
  Kind Is = Kind::Character;
  char32_t Character = 0;    // Character
  bool Complement = false;   // Set: every character but those of Ranges
  std::vector<std::pair<char32_t, char32_t>> Ranges{};  // Set: first to last, both included
};

struct NamePattern {
  std::string Text;  // as given
  std::vector<PatternToken> Tokens;
};

NamePattern MakeNamePattern(std::string_view text);

// Whether the whole of name matches pattern.
bool MatchesPattern(const NamePattern& pattern, std::u32string_view name);

}  // namespace frame
